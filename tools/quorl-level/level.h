// quorl-level: turns a level source (JSON) into a level file, checks level
// files and writes them back as source.
#pragma once
#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace qlevel {

// A failure the user sees: the message names the file, the element and what
// would be right.
class Error : public std::runtime_error {
public:
    explicit Error(const std::string &msg) : std::runtime_error(msg) {}
};

struct Compiled {
    std::vector<unsigned char> bytes;   // the level file
    std::vector<std::string> warnings;  // beyond the renderer's comfortable limits
};

// The most texels a compiled level's textures may hold together: what the
// loader takes. (The fuzz target lowers it, to keep every run short.)
extern long long texel_budget;

// Compiles source text. `file` names the source in messages; `dir` is where
// PNG paths are looked up. The paths of the PNG files the source names are
// added to *inputs as they are met, also when the compile fails.
Compiled compile(const std::string &text, const std::string &file, const std::string &dir,
                 std::vector<std::string> *inputs = nullptr);

// Compiles SRC into OUT (written whole, common/output.h), and refuses an OUT
// that is SRC or one of the PNG files it names. SRC and those files are added
// to *inputs as they are met, also when the build fails.
std::vector<std::string> build_file(const std::string &src, const std::string &out,
                                    std::vector<std::string> *inputs = nullptr);

// Throws Error when out names the same file as the input in (the same device
// and inode, or the same path once links are resolved): an input is never
// written over.
void refuse_same_file(const std::string &in, const std::string &out);

// Writes bytes to path as a whole (common/output.h); throws Error naming the
// path and the reason.
void write_file_atomic(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);

struct CheckReport {
    long clusters = 0, sectors = 0, lines = 0, contours = 0;
    long walls = 0, holes = 0, portals = 0;
    long vertices = 0, textures = 0;
    std::vector<std::string> problems;
    std::string summary() const;
};

// Loads a level file with the viewer's own loader and looks for structural
// problems. Throws Error when the file does not load.
CheckReport check_file(const std::string &path);
// The same for a level file held in memory; name stands for its path.
CheckReport check_bytes(const std::vector<unsigned char> &bytes, const std::string &name);

// The level file as source, such that compiling it gives the same bytes; the
// result is compiled and compared before it is returned. Bytes after the end
// of the level are left out, with a note.
std::string dump_file(const std::string &path, std::vector<std::string> *notes = nullptr);
std::string dump_bytes(const std::vector<unsigned char> &bytes, const std::string &name,
                       std::vector<std::string> *notes = nullptr);

// A generated level of n x n rooms joined by doors and portals.
std::string grid_source(int n);

// ---- textures and palette (textures.cpp) ----

struct Rgb {
    unsigned char r, g, b;
    bool operator==(const Rgb &o) const { return r == o.r && g == o.g && b == o.b; }
};

struct Image {
    long w = 0, h = 0;
    std::vector<Rgb> px;
};

// Generates a texture with a built-in generator; throws std::invalid_argument
// with the reason when a parameter is wrong.
struct GenParams {
    std::string kind;
    long w = 64, h = 64;
    Rgb color{128, 128, 128}, color2{40, 40, 40};
    int count = 0;  // bricks per row, tiles, planks..., 0 for the generator's own
    uint32_t seed = 1;
};
Image generate(const GenParams &p);
const std::vector<std::string> &generator_names();

// Reads a PNG image; throws std::invalid_argument with the reason.
Image read_png(const std::string &path);

// Chooses at most 256 colours for all the images: every colour when there are
// few enough, otherwise a median cut.
std::vector<Rgb> build_palette(const std::vector<const Image *> &images);
// Palette index of the nearest colour for each pixel.
std::vector<unsigned char> quantize(const Image &img, const std::vector<Rgb> &pal);

std::string base64_encode(const unsigned char *p, size_t n);
// False when s is not valid base64.
bool base64_decode(const std::string &s, std::vector<unsigned char> &out);

bool parse_color(const std::string &s, Rgb &c);
std::string color_string(Rgb c);

}  // namespace qlevel
