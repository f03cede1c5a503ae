// Built-in texture generators, PNG import and the shared 256-colour palette.
// Every generated texture tiles: the noise lattices and the cell patterns wrap
// around the texture's edges, since the rasterizer repeats textures by masking.
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "level.h"

namespace qlevel {

namespace {

// Makes images from a named generator or a PNG file, then reduces them to indices into one shared
// palette. The generators draw their variation from hash3, directly or through the noise built on
// it, so equal GenParams give equal pixels on every run. The palette comes first: build_palette
// looks at all the images together, and quantize then maps one image at a time onto its result.
// The helpers at the end turn bytes and colours into text and back.
uint32_t hash3(uint32_t a, uint32_t b, uint32_t seed) {
    uint32_t h = seed * 0x9E3779B1u ^ a * 0x85EBCA77u ^ b * 0xC2B2AE3Du;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    h *= 0x297A2D39u;
    h ^= h >> 15;
    return h;
}

// 0..1 from a hash.
double unit(uint32_t h) { return (h & 0xFFFFFF) / double(0xFFFFFF); }

// Value noise on a lattice of period cells per texture side, so it tiles.
double vnoise(double x, double y, int px, int py, uint32_t seed) {
    int xi = (int)std::floor(x), yi = (int)std::floor(y);
    double fx = x - xi, fy = y - yi;
    auto at = [&](int i, int j) {
        // Wraps the lattice index into 0..px-1, for negative ones too: with px = 4, index 4
        // becomes 0 and -1 becomes 3. The right edge thus reads the same values as the left one.
        int ii = ((i % px) + px) % px, jj = ((j % py) + py) % py;
        return unit(hash3((uint32_t)ii, (uint32_t)jj, seed));
    };
    // Smoothstep weights: their slope is zero at both ends of a cell, which hides the lattice
    // lines that plain linear blending would show.
    double sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    double a = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * sx;
    double b = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * sx;
    return a + (b - a) * sy;
}

// Fractal noise over the texture (u, v in texels), 0..1, tiling.
double fnoise(const GenParams &p, double u, double v, int base, int octaves, uint32_t salt) {
    double sum = 0, amp = 1, norm = 0;
    int cells = base;
    for (int o = 0; o < octaves; o++) {
        // The longer side gets the full number of cells and the shorter one its share, which keeps
        // cells about square: 64 x 32 with 8 cells gives 8 by 4. At least one is kept, as vnoise
        // takes remainders by it.
        int cx = std::max(1, (int)(cells * p.w / std::max(p.w, p.h)));
        int cy = std::max(1, (int)(cells * p.h / std::max(p.w, p.h)));
        // Each octave adds o to the seed, so the finer layers are not copies of the coarser one.
        sum += amp * vnoise(u * cx / p.w, v * cy / p.h, cx, cy, p.seed * 131 + salt + o);
        norm += amp;
        amp *= 0.5;
        cells *= 2;
    }
    // Dividing by the sum of the weights, 1 + 0.5 + 0.25 = 1.75 for three octaves, brings the
    // result back to 0..1.
    return sum / norm;
}

// Scales brightness; f may be above 1, and the clamp stops a channel from wrapping round: 200
// times 1.5 gives 255, not 300 cut to a byte.
Rgb shade(Rgb c, double f) {
    auto ch = [&](int v) { return (unsigned char)std::clamp((int)std::lround(v * f), 0, 255); };
    return {ch(c.r), ch(c.g), ch(c.b)};
}

Rgb mix(Rgb a, Rgb b, double t) {
    auto ch = [&](int x, int y) { return (unsigned char)std::clamp((int)std::lround(x + (y - x) * t), 0, 255); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b)};
}

// The remainder of a negative v is negative in C++, hence the second step: wrap(-1, 64) is 63.
long wrap(long v, long n) { return ((v % n) + n) % n; }

void gen_bricks(const GenParams &p, Image &im) {
    // count: brick rows; a brick is twice as long as it is high.
    int rows = p.count > 0 ? p.count : (int)std::max(2L, p.h / 8);
    // A 64 x 64 texture gets 8 rows and 4 columns by default, so bricks of 16 by 8 texels.
    int cols = std::max(1, rows / 2);
    double bh = (double)p.h / rows, bw = (double)p.w / cols;
    double mortar = std::max(1.0, p.h / 64.0);
    for (long y = 0; y < p.h; y++) {
        int row = (int)(y / bh);
        double off = (row % 2) ? bw / 2 : 0;
        for (long x = 0; x < p.w; x++) {
            // Odd rows shift by half a brick and wrap at the edge. With bricks of 16 in a width of
            // 64, x = 60 gives 4 and x = 0 gives 8, both in column 0: the brick cut by the edge
            // keeps one tint on both sides.
            double xs = std::fmod(x + off, (double)p.w);
            int col = (int)(xs / bw);
            double lx = xs - col * bw, ly = y - row * bh;
            double n = fnoise(p, x, y, 8, 3, 1);
            Rgb c;
            if (lx < mortar || ly < mortar) {
                c = shade(p.color2, 0.85 + 0.3 * n);
            } else {
                // Hashed from row and column rather than from the texel, so a whole brick shares
                // one tint.
                double tint = 0.8 + 0.35 * unit(hash3(row, col, p.seed));
                c = shade(p.color, tint * (0.85 + 0.3 * n));
                if (ly < mortar + 1)
                    c = shade(c, 1.12);  // lit top edge
                if (ly > bh - 1)
                    c = shade(c, 0.8);  // shadow at the bottom
            }
            im.px[y * p.w + x] = c;
        }
    }
}

void gen_tiles(const GenParams &p, Image &im) {
    int n = p.count > 0 ? p.count : 4;
    double tw = (double)p.w / n, th = (double)p.h / n;
    double grout = std::max(1.0, p.w / 64.0);
    for (long y = 0; y < p.h; y++)
        for (long x = 0; x < p.w; x++) {
            int i = (int)(x / tw), j = (int)(y / th);
            double lx = x - i * tw, ly = y - j * th;
            double nz = fnoise(p, x, y, 16, 2, 2);
            Rgb c;
            if (lx < grout || ly < grout) {
                c = shade(p.color2, 0.9 + 0.2 * nz);
            } else {
                double tint = 0.9 + 0.15 * unit(hash3(i, j, p.seed + 7));
                c = shade(p.color, tint * (0.93 + 0.12 * nz));
                if (lx < grout + 1 || ly < grout + 1)
                    c = shade(c, 1.15);
                // With the lighter band at the top and left, this darker one at the bottom and
                // right makes the tile look raised.
                if (lx > tw - 1.5 || ly > th - 1.5)
                    c = shade(c, 0.82);
            }
            im.px[y * p.w + x] = c;
        }
}

void gen_planks(const GenParams &p, Image &im) {
    int n = p.count > 0 ? p.count : 4;
    double ph = (double)p.h / n;
    for (long y = 0; y < p.h; y++) {
        int j = (int)(y / ph);
        double ly = y - j * ph;
        // One butt joint per plank, at a column picked by the hash. unit can return exactly 1,
        // which puts the joint at p.w; wrap below turns that into column 0.
        long joint = (long)(unit(hash3(j, 99, p.seed)) * p.w);
        double tint = 0.8 + 0.3 * unit(hash3(j, 5, p.seed));
        for (long x = 0; x < p.w; x++) {
            // Grain: noise stretched along the plank.
            double g = vnoise(x * 2.0 / p.w, y * 24.0 / p.h, 2, 24, p.seed + 11 + j);
            double fine = fnoise(p, x, y, 16, 2, 3);
            // The plank's own tint scales both the coarse grain and the fine noise, so planks stay
            // distinct from one another.
            double f = tint * (0.78 + 0.3 * g + 0.1 * fine);
            Rgb c = shade(p.color, f);
            if (ly < 1 || wrap(x - joint, p.w) == 0)
                c = shade(p.color2, 0.9);
            else if (ly > ph - 1.5)
                c = shade(c, 0.8);
            im.px[y * p.w + x] = c;
        }
    }
}

void gen_stone(const GenParams &p, Image &im) {
    int n = p.count > 0 ? p.count : 12;
    std::vector<std::pair<double, double>> pts;
    // Scatters n cell centres; each texel will belong to the nearest one, which gives irregular
    // stones.
    for (int i = 0; i < n; i++)
        pts.push_back({unit(hash3(i, 1, p.seed)) * p.w, unit(hash3(i, 2, p.seed)) * p.h});
    for (long y = 0; y < p.h; y++)
        for (long x = 0; x < p.w; x++) {
            double d1 = 1e30, d2 = 1e30;
            int best = 0;
            for (int i = 0; i < n; i++) {
                // Distance on the torus, so the cells tile.
                double dx = std::fabs(x - pts[i].first), dy = std::fabs(y - pts[i].second);
                // The shorter way round is taken: in a width of 64, x = 62 and a centre at 1 are 3
                // apart, not 61.
                dx = std::min(dx, p.w - dx);
                dy = std::min(dy, p.h - dy);
                double d = std::sqrt(dx * dx + dy * dy);
                if (d < d1) {
                    // The old nearest centre becomes the second nearest, so this must come before
                    // d1 is overwritten.
                    d2 = d1;
                    d1 = d;
                    best = i;
                } else if (d < d2) {
                    d2 = d;
                }
            }
            double nz = fnoise(p, x, y, 8, 4, 4);
            double tint = 0.75 + 0.3 * unit(hash3(best, 3, p.seed));
            Rgb c = shade(p.color, tint * (0.8 + 0.35 * nz));
            // Near zero where the two nearest centres are equally far, which is the border between
            // two stones. With a single centre d2 stays at 1e30 and no joint is drawn.
            double edge = d2 - d1;
            if (edge < 1.2)
                c = shade(p.color2, 0.8 + 0.3 * nz);
            else if (edge < 2.5)
                c = shade(c, 0.85);
            im.px[y * p.w + x] = c;
        }
}

void gen_metal(const GenParams &p, Image &im) {
    int n = p.count > 0 ? p.count : 2;
    double pw = (double)p.w / n, ph = (double)p.h / n;
    double r = std::max(1.5, pw / 16);
    for (long y = 0; y < p.h; y++)
        for (long x = 0; x < p.w; x++) {
            int i = (int)(x / pw), j = (int)(y / ph);
            double lx = x - i * pw, ly = y - j * ph;
            double brushed = vnoise(x * 2.0 / p.w, y * 32.0 / p.h, 2, 32, p.seed + 21);
            double tint = 0.9 + 0.12 * unit(hash3(i, j, p.seed + 5));
            Rgb c = shade(p.color, tint * (0.85 + 0.2 * brushed));
            // The order of the tests matters: the seam wins over the highlight beside it, and that
            // over the shadow at the far sides.
            if (lx < 1 || ly < 1)
                c = shade(p.color2, 1.0);
            else if (lx < 2 || ly < 2)
                c = shade(c, 1.2);
            else if (lx > pw - 1.5 || ly > ph - 1.5)
                c = shade(c, 0.7);
            // Rivets near the plate corners: a lit dome with a shadow below right.
            double m = r * 2.5;
            for (double cx : {m, pw - m})
                for (double cy : {m, ph - m}) {
                    double dx = lx - cx, dy = ly - cy, d = std::sqrt(dx * dx + dy * dy);
                    // Light falls from the upper left: the factor is 1.25 at the centre, 1.45
                    // where dx + dy is -r and 1.05 where it is r.
                    if (d < r)
                        c = shade(p.color, 1.25 - 0.4 * (dx + dy) / (2 * r));
                    else if (d < r + 1 && dx + dy > 0)
                        c = shade(p.color2, 0.9);
                }
            im.px[y * p.w + x] = c;
        }
}

void gen_grate(const GenParams &p, Image &im) {
    int n = p.count > 0 ? p.count : 4;
    double cw = (double)p.w / n, ch = (double)p.h / n;
    double bar = std::max(2.0, cw / 4);
    for (long y = 0; y < p.h; y++)
        for (long x = 0; x < p.w; x++) {
            double lx = std::fmod((double)x, cw), ly = std::fmod((double)y, ch);
            double nz = fnoise(p, x, y, 8, 2, 6);
            Rgb c = shade(p.color2, 0.7 + 0.4 * nz);
            bool vb = lx < bar, hb = ly < bar;
            if (vb || hb) {
                double t = vb ? lx / bar : ly / bar;  // rounded bar: lit in the middle
                // The sine is 0 at the bar's edges and 1 in its middle, so the first factor goes
                // from 0.7 up to 1.2 and back.
                c = shade(p.color, (0.7 + 0.5 * std::sin(t * 3.14159)) * (0.9 + 0.2 * nz));
                if (vb && hb)
                    c = shade(p.color, 1.1);
            }
            im.px[y * p.w + x] = c;
        }
}

void gen_noise(const GenParams &p, Image &im) {
    for (long y = 0; y < p.h; y++)
        for (long x = 0; x < p.w; x++) {
            double nz = fnoise(p, x, y, 4, 5, 7);
            // The weight starts at 0.25, so even the darkest noise holds a quarter of color.
            im.px[y * p.w + x] = mix(p.color2, p.color, 0.25 + 0.75 * nz);
        }
}

void gen_checker(const GenParams &p, Image &im) {
    int n = p.count > 0 ? p.count : 8;
    for (long y = 0; y < p.h; y++)
        for (long x = 0; x < p.w; x++) {
            // Multiplying before the integer division keeps the squares even when n does not
            // divide the side: x = 10 with n = 8 and a width of 64 gives 80 / 64 = 1.
            long i = x * n / p.w, j = y * n / p.h;
            im.px[y * p.w + x] = ((i + j) & 1) ? p.color2 : p.color;
        }
}

void gen_solid(const GenParams &p, Image &im) { std::fill(im.px.begin(), im.px.end(), p.color); }

using GenFn = void (*)(const GenParams &, Image &);
const std::map<std::string, GenFn> &generators() {
    // Built on first use and kept for the whole run. As a map it also gives generator_names its
    // alphabetical order.
    static const std::map<std::string, GenFn> g = {
        {"bricks", gen_bricks}, {"tiles", gen_tiles},     {"planks", gen_planks},
        {"stone", gen_stone},   {"metal", gen_metal},     {"grate", gen_grate},
        {"noise", gen_noise},   {"checker", gen_checker}, {"solid", gen_solid},
    };
    return g;
}

}  // namespace

const std::vector<std::string> &generator_names() {
    static std::vector<std::string> names = [] {
        std::vector<std::string> v;
        for (const auto &g : generators())
            v.push_back(g.first);
        return v;
    }();
    return names;
}

Image generate(const GenParams &p) {
    auto it = generators().find(p.kind);
    if (it == generators().end())
        throw std::invalid_argument("unknown generator \"" + p.kind + "\"");
    Image im;
    im.w = p.w;
    im.h = p.h;
    // Sized before the generator runs, because the generators write px by index and do not grow
    // it. Only the kind is checked here, so w and h must already be positive.
    im.px.assign((size_t)(p.w * p.h), Rgb{0, 0, 0});
    it->second(p, im);
    return im;
}

Image read_png(const std::string &path) {
    png_image img;
    std::memset(&img, 0, sizeof img);
    // libpng's simplified interface requires a zeroed structure with the version set before the
    // first call.
    img.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&img, path.c_str()))
        throw std::invalid_argument("cannot read PNG \"" + path + "\": " + img.message);
    // Asks for three bytes per pixel whatever the file holds, and must be set before
    // PNG_IMAGE_SIZE, which works from the format.
    img.format = PNG_FORMAT_RGB;
    // Checked before the buffer is allocated, which limits it to 4096 x 4096 x 3 bytes, about 50
    // million.
    if (img.width == 0 || img.height == 0 || img.width > 4096 || img.height > 4096) {
        png_image_free(&img);
        throw std::invalid_argument("PNG \"" + path + "\" is " + std::to_string(img.width) + " x " +
                                    std::to_string(img.height) + "; sides of 1 to 4096 are allowed");
    }
    std::vector<unsigned char> buf(PNG_IMAGE_SIZE(img));
    if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
        std::string m = img.message;
        png_image_free(&img);
        throw std::invalid_argument("cannot decode PNG \"" + path + "\": " + m);
    }
    Image im;
    im.w = img.width;
    im.h = img.height;
    im.px.resize((size_t)(im.w * im.h));
    for (size_t i = 0; i < im.px.size(); i++)
        im.px[i] = {buf[3 * i], buf[3 * i + 1], buf[3 * i + 2]};
    return im;
}

namespace {
// Packs a colour as 0xRRGGBB, so {255, 128, 0} becomes 0xFF8000; unkey is the inverse.
uint32_t key(Rgb c) { return (uint32_t)c.r << 16 | (uint32_t)c.g << 8 | c.b; }
Rgb unkey(uint32_t k) { return {(unsigned char)(k >> 16), (unsigned char)(k >> 8), (unsigned char)k}; }

struct Box {
    std::vector<std::pair<uint32_t, uint64_t>> cols;  // colour key, pixel count
    uint64_t total = 0;
    // The spread of one channel, 0 for red, 1 for green and 2 for blue, over the distinct colours;
    // pixel counts play no part.
    int range(int ch) const {
        int lo = 255, hi = 0;
        for (const auto &c : cols) {
            int v = (c.first >> (16 - 8 * ch)) & 255;
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
        return hi - lo;
    }
};
}  // namespace

std::vector<Rgb> build_palette(const std::vector<const Image *> &images) {
    std::map<uint32_t, uint64_t> hist;  // ordered: the result does not depend on hashing
    for (const Image *im : images)
        for (const Rgb &c : im->px)
            hist[key(c)]++;
    std::vector<Rgb> pal;
    // Every colour gets its own entry, in ascending key order, so quantize finds each pixel
    // exactly.
    if (hist.size() <= 256) {
        for (const auto &h : hist)
            pal.push_back(unkey(h.first));
        return pal;
    }
    // Median cut: split the box with the widest channel range at the median
    // pixel of that channel until there are 256 boxes.
    std::vector<Box> boxes(1);
    for (const auto &h : hist) {
        boxes[0].cols.push_back(h);
        boxes[0].total += h.second;
    }
    while (boxes.size() < 256) {
        int bi = -1, bch = 0, brange = 0;
        for (size_t i = 0; i < boxes.size(); i++) {
            // A box with a single colour cannot be split.
            if (boxes[i].cols.size() < 2)
                continue;
            for (int ch = 0; ch < 3; ch++) {
                int r = boxes[i].range(ch);
                // The strict comparison lets the earliest box and channel win a tie, which keeps
                // the palette repeatable.
                if (r > brange) {
                    brange = r;
                    bi = (int)i;
                    bch = ch;
                }
            }
        }
        if (bi < 0)
            break;
        Box &b = boxes[bi];
        int sh = 16 - 8 * bch;
        // Stable, so colours equal in this channel keep their earlier order and the cut does not
        // depend on the library's sort.
        std::stable_sort(b.cols.begin(), b.cols.end(), [&](const auto &x, const auto &y) {
            return ((x.first >> sh) & 255) < ((y.first >> sh) & 255);
        });
        uint64_t acc = 0;
        size_t cut = 1;
        // Cuts after the colour at which half the pixels are reached: counts 10, 1, 1 cut after
        // the first. Stopping before the last colour leaves both parts non-empty, as with 1, 1,
        // 10, which cuts after the second.
        for (size_t i = 0; i + 1 < b.cols.size(); i++) {
            acc += b.cols[i].second;
            cut = i + 1;
            if (acc * 2 >= b.total)
                break;
        }
        Box nb;
        nb.cols.assign(b.cols.begin() + cut, b.cols.end());
        b.cols.resize(cut);
        b.total = 0;
        for (const auto &c : b.cols)
            b.total += c.second;
        for (const auto &c : nb.cols)
            nb.total += c.second;
        // b refers into boxes, and push_back may move the storage, so b must not be used after
        // this.
        boxes.push_back(std::move(nb));
    }
    for (const Box &b : boxes) {
        double r = 0, g = 0, bl = 0;
        for (const auto &c : b.cols) {
            Rgb v = unkey(c.first);
            r += v.r * (double)c.second;
            g += v.g * (double)c.second;
            bl += v.b * (double)c.second;
        }
        // Never zero, since each box holds at least one colour with a count of one or more. The
        // entry is the mean weighted by pixel count.
        double t = (double)b.total;
        pal.push_back(
            {(unsigned char)std::lround(r / t), (unsigned char)std::lround(g / t), (unsigned char)std::lround(bl / t)});
    }
    return pal;
}

std::vector<unsigned char> quantize(const Image &img, const std::vector<Rgb> &pal) {
    std::vector<unsigned char> out(img.px.size());
    // Each distinct colour is searched for once; textures repeat colours heavily, and a search
    // walks the whole palette.
    std::unordered_map<uint32_t, unsigned char> cache;
    for (size_t i = 0; i < img.px.size(); i++) {
        uint32_t k = key(img.px[i]);
        auto it = cache.find(k);
        if (it == cache.end()) {
            long best = -1;
            unsigned char bi = 0;
            for (size_t j = 0; j < pal.size(); j++) {
                long dr = (long)img.px[i].r - pal[j].r, dg = (long)img.px[i].g - pal[j].g,
                     db = (long)img.px[i].b - pal[j].b;
                // Squared distance with green weighted most and blue least, roughly as the eye
                // tells them apart. On a tie the lower index stays.
                long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                if (best < 0 || d < best) {
                    best = d;
                    bi = (unsigned char)j;
                }
            }
            it = cache.emplace(k, bi).first;
        }
        out[i] = it->second;
    }
    return out;
}

static const char B64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64_encode(const unsigned char *p, size_t n) {
    std::string s;
    s.reserve((n + 2) / 3 * 4);
    for (size_t i = 0; i < n; i += 3) {
        // Three bytes form a 24-bit group that is read out as four 6-bit values. Bytes past the
        // end stay zero and their places become '=': the single byte 0x4D gives "TQ==".
        uint32_t v = (uint32_t)p[i] << 16;
        if (i + 1 < n)
            v |= (uint32_t)p[i + 1] << 8;
        if (i + 2 < n)
            v |= p[i + 2];
        s += B64[(v >> 18) & 63];
        s += B64[(v >> 12) & 63];
        s += i + 1 < n ? B64[(v >> 6) & 63] : '=';
        s += i + 2 < n ? B64[v & 63] : '=';
    }
    return s;
}

bool base64_decode(const std::string &s, std::vector<unsigned char> &out) {
    out.clear();
    if (s.size() % 4)
        return false;
    for (size_t i = 0; i < s.size(); i += 4) {
        uint32_t v = 0;
        int pad = 0;
        for (int k = 0; k < 4; k++) {
            char c = s[i + k];
            // strchr would find the string's own terminator for a zero byte, so that byte is ruled
            // out first.
            const char *f = c ? std::strchr(B64, c) : nullptr;
            // Padding counts only in the last two places of the last group. The shift still
            // happens, so the real bits end up where the full group would have them.
            if (c == '=' && i + 4 == s.size() && k >= 2) {
                pad++;
                v <<= 6;
                continue;
            }
            // Also refuses a letter after padding, as in "TQ=A". Bytes of earlier groups may
            // already be in out when this fails.
            if (!f || pad)
                return false;
            v = v << 6 | (uint32_t)(f - B64);
        }
        out.push_back((unsigned char)(v >> 16));
        if (pad < 2)
            out.push_back((unsigned char)(v >> 8));
        if (pad < 1)
            out.push_back((unsigned char)v);
    }
    return true;
}

bool parse_color(const std::string &s, Rgb &c) {
    if (s.size() != 7 || s[0] != '#')
        return false;
    unsigned v = 0;
    for (size_t i = 1; i < 7; i++) {
        char ch = s[i];
        int d = ch >= '0' && ch <= '9' ? ch - '0'
            : ch >= 'a' && ch <= 'f'   ? ch - 'a' + 10
            : ch >= 'A' && ch <= 'F'   ? ch - 'A' + 10
                                       : -1;
        if (d < 0)
            return false;
        v = v << 4 | (unsigned)d;
    }
    // Reached only when all six digits are good, so c is unchanged on failure. "#8040ff" gives
    // {128, 64, 255}.
    c = unkey(v);
    return true;
}

std::string color_string(Rgb c) {
    // Exactly '#', six digits and the terminator.
    char b[8];
    std::snprintf(b, sizeof b, "#%02x%02x%02x", c.r, c.g, c.b);
    return b;
}

}  // namespace qlevel
