// The level compiler's model, shared by its three parts: reading the JSON
// source (compile_source.cpp), the topology of the sectors' outlines
// (compile_topology.cpp) and writing the level file (compile_write.cpp).
//
// The author gives sectors as closed contours of points; the compiler turns
// each contour so that its lines face into the sector (the outer contour
// clockwise with y up, pillars the other way), splits edges where a
// neighbour's edge covers only part of them, and gives every line its stack of
// bands: a solid wall up to the ceiling, or, where the reversed edge belongs to
// another sector, a solid band below, the opening (a hole within the cluster,
// a portal into another one) and a solid band above.
#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "level.h"
#include "map/map.h"

namespace qlevel {

using json = nlohmann::ordered_json;

const double EPS = 1e-3;      // world units: points closer than this are on a line
const int MAX_CONTOUR = 256;  // lines a contour's back step can span

// A value as the level file will hold it: narrowed to a float through a
// store, so that every check sees exactly what the file gets, in every build
// (an optimiser may otherwise keep the wider value in a register).
inline double stored_float(double v) {
    volatile float f = (float)v;
    return f;
}

struct Ctx {
    std::string file, dir;
    std::vector<std::string> *inputs = nullptr;  // the files read, as they are met
    [[noreturn]] void fail(const std::string &path, const std::string &what, const std::string &fix) const {
        throw Error(file + ": " + (path.empty() ? "" : path + ": ") + what + (fix.empty() ? "" : "; " + fix));
    }
};

struct EdgeAttr {
    long wall = -1, lower = -1, upper = -1;  // texture overrides, -1 for the sector's
};

struct Contour {
    std::vector<long> v;
    std::vector<EdgeAttr> attr;  // attr[i] belongs to the edge v[i] -> v[i + 1]
    std::string path;
};

struct Item {
    int type = ITEM_WALL;
    int flags = 1;
    long tex = -1;
    bool hasz = false;
    double z1 = 0, z2 = 0;
    long sector = 0, cluster = 0;
};

struct Line {
    long v1 = 0, v2 = 0;
    int flags = 0;
    std::vector<Item> items;
    bool heights = true;  // the compiler computes the band tops
    std::string path;
};

struct Sector {
    std::string name, path;
    int flags = 0;
    float floor[3] = {0, 0, 0}, ceil[3] = {0, 0, 512};
    long floor_tex = 0, ceil_tex = 0, wall_tex = 0, lower_tex = -1, upper_tex = -1;
    bool raw = false;
    std::vector<Contour> contours;  // authored: first the outer one, then pillars
    std::vector<Line> lines;        // the final lines, contour after contour
    const json *rawlines = nullptr;
    double zf(double x, double y) const { return (double)floor[0] * x + (double)floor[1] * y + floor[2]; }
    double zc(double x, double y) const { return (double)ceil[0] * x + (double)ceil[1] * y + ceil[2]; }
};

struct Cluster {
    std::string name, path;
    int flags = 0;
    std::vector<Sector> sectors;
};

struct Texture {
    long w = 0, h = 0;
    unsigned char reserved[32] = {};
    bool indexed = false;
    Image img;
    std::vector<unsigned char> pixels;
};

struct Source {
    Ctx ctx;
    json root;
    double start[3] = {0, 0, 0};
    bool startz = false;
    std::vector<Rgb> palette;
    bool explicit_palette = false;
    std::vector<Texture> textures;
    std::map<std::string, long> texnames;
    std::vector<std::pair<double, double>> verts;
    long explicit_verts = 0;
    std::map<std::pair<double, double>, long> vlookup;
    std::map<std::string, long> vnames;
    std::vector<Cluster> clusters;
    std::vector<std::string> warnings;
};

// ---- reading the source (compile_source.cpp) ----

std::string fmtnum(double v);
std::string fmtpt(double x, double y);
std::string sub(const std::string &p, const std::string &k);
std::string idx(const std::string &p, size_t i);
void read_source(Source &s);

// ---- topology (compile_topology.cpp) ----

double signed_area(const Source &s, const std::vector<long> &v);
void split_edges(Source &s);
void check_crossings(const Source &s);
void make_lines(Source &s);
void check_pillars_and_overlaps(const Source &s);
void check_heights(const Source &s);
void place_start(Source &s);
void limits(Source &s);

// ---- writing (compile_write.cpp) ----

std::vector<unsigned char> write_level(Source &s);

}  // namespace qlevel
