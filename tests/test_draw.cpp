// The span rasterizer, the wall drawer and the floor and ceiling planes, on a
// small frame with guard bytes around it and textures whose texels name their
// own column or row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "clip/tclip.h"
#include "clip/ttrap.h"
#include "map/map.h"
#include "render/draw.h"
#include "render/geom.h"

namespace {

const unsigned char GUARD = 0xA5;
const int GUARD_LEN = 4096;

// A frame of w x h inside guard bytes; the frame itself starts cleared to 0.
struct Frame {
    std::vector<unsigned char> mem;
    int w, h, len;
    explicit Frame(int w_ = 320, int h_ = 240) : w(w_), h(h_), len((w_ + 3) & ~3) {
        mem.assign(2 * GUARD_LEN + (size_t)len * h, GUARD);
        for (int y = 0; y < h; y++)
            std::memset(row(y), 0, w);
        draw_init(row(0), w, h);
    }
    ~Frame() { draw_done(); }
    unsigned char *row(int y) { return mem.data() + GUARD_LEN + (size_t)y * len; }
    unsigned char at(int x, int y) { return row(y)[x]; }
    // Every byte outside the frame's w columns of its h rows still holds GUARD.
    bool guards_intact() {
        for (size_t i = 0; i < mem.size(); i++) {
            long off = (long)i - GUARD_LEN;
            bool inside = off >= 0 && off < (long)len * h && off % len < w;
            if (!inside && mem[i] != GUARD)
                return false;
        }
        return true;
    }
    int written() {
        int n = 0;
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++)
                n += at(x, y) != 0;
        return n;
    }
};

enum { TEX_COL, TEX_ROW, TEX_FLAT, TEX_OTHER };
std::vector<unsigned char> texmem[4];

// Texture 0 holds its column in every texel, texture 1 its row (both 64 x 64
// unless asked otherwise), texture 2 is a single texel of 7, texture 3 of 9.
void settextures(long xsize = 64, long ysize = 64) {
    for (int i = 0; i < 4; i++) {
        long xs = i < 2 ? xsize : 1, ys = i < 2 ? ysize : 1;
        texmem[i].resize(xs * ys);
        for (long r = 0; r < ys; r++)
            for (long c = 0; c < xs; c++)
                texmem[i][r * xs + c] = (unsigned char)(i == TEX_COL ? c : i == TEX_ROW ? r : i == TEX_FLAT ? 7 : 9);
        textures[i].xsize = xs;
        textures[i].ysize = ys;
        textures[i].pixels = texmem[i].data();
    }
    ntextures = 4;
}

void level_view() {
    setscreensize(320, 240);
    setviewpoint(0, 0, 0, 0, 0, 0);
}

// The level floor 100 below the eye: o = (0, 0, 100), u = +x, w = -y.
void floorplane() {
    Tvector o = {0, 0, 100}, u = {512, 0, 0}, w = {0, -512, 0};
    setdrawdata(&o, &u, &w);
}

// Builds a trapezoid list (heading-frame coordinates) starting at xmin.
struct Traps {
    Tmonotone m{};
    Ttrap *last = nullptr;
    explicit Traps(float xmin) { m.xmin = xmin; }
    Traps &add(float x, float ytl, float ybl, float ytr, float ybr) {
        Ttrap *t = new Ttrap(x, ytl, ybl, ytr, ybr, nullptr);
        (last ? last->next : m.traps) = t;
        last = t;
        return *this;
    }
    ~Traps() { deltraps(m.traps); }
};

struct Span {
    int x1, x2, y;
    bool operator==(const Span &o) const { return x1 == o.x1 && x2 == o.x2 && y == o.y; }
};
std::vector<Span> spans;
void recordline(int x1, int x2, int y) { spans.push_back({x1, x2, y}); }

struct Poly {
    std::vector<float> xs, ys;
};
std::vector<Poly> polys;
void recordpoly(float *xs, float *ys, int n) {
    polys.push_back({std::vector<float>(xs, xs + n), std::vector<float>(ys, ys + n)});
}

// Every pixel whose centre, taken to the screen plane by to_plane, lies well
// inside the trapezoid from x = e to x = c (top from ytl to ytr, bottom from
// ybl to ybr) holds the flat texture's 7, and every pixel well outside it
// holds the frame's 0. Returns how many were well inside.
template <class ToPlane>
int check_trapezoid_coverage(Frame &f, float e, float c, float ytl, float ybl, float ytr, float ybr, ToPlane to_plane) {
    int inside = 0;
    for (int row = 0; row < f.h; row++)
        for (int col = 0; col < f.w; col++) {
            double x, y;
            to_plane(col, row, &x, &y);
            double top = ytl + (ytr - ytl) * (x - e) / (c - e), bot = ybl + (ybr - ybl) * (x - e) / (c - e);
            double margin = std::fmin(std::fmin(top - y, y - bot), std::fmin(x - e, c - x));
            if (margin > 0.01) {
                inside++;
                EXPECT_EQ(f.at(col, row), 7) << col << "," << row;
                if (f.at(col, row) != 7)
                    return inside;
            } else if (margin < -0.01) {
                EXPECT_EQ(f.at(col, row), 0) << col << "," << row;
                if (f.at(col, row) != 0)
                    return inside;
            }
        }
    return inside;
}

}  // namespace

TEST(DrawInit, RowTableAndRowLength) {
    struct Case {
        int w, h, len;
    } cases[] = {{320, 240, 320}, {322, 240, 324}, {1, 3, 4}, {8, 1, 8}};
    std::vector<unsigned char> buf(324 * 240);
    for (const Case &c : cases) {
        draw_init(buf.data(), c.w, c.h);  // rebuilding frees the old table (leak check)
        EXPECT_EQ(scr_len, c.len) << c.w;
        EXPECT_EQ(buffer, buf.data());
        for (int y = 0; y < c.h; y++)
            ASSERT_EQ(ytbl[y], buf.data() + (size_t)y * c.len) << c.w << " row " << y;
    }
    draw_init(buf.data(), 320, 240);
    EXPECT_EQ(ytbl[239], buf.data() + 239 * 320);
    draw_done();
    EXPECT_EQ(ytbl, nullptr);
}

TEST(SetDrawData, ChoosesSpanRoutineByDepthAlongRow) {
    level_view();
    // pitch: the plane is given in the heading frame and turned into the
    // camera frame of a view pitched by that much.
    struct Case {
        const char *what;
        Tvector o, u, w;
        float pitch;
        bool hor;
    } cases[] = {
        {"level floor", {0, 0, 100}, {512, 0, 0}, {0, -512, 0}, 0, true},
        {"level ceiling", {0, 0, -100}, {512, 0, 0}, {0, 512, 0}, 0, true},
        {"wall seen square-on", {0, 100, 0}, {512, 0, 0}, {0, 0, 512}, 0, true},
        {"wall turned by 0.0001", {0, 100, 0}, {512 * std::cos(1e-4), 512 * std::sin(1e-4), 0}, {0, 0, 512}, 0, true},
        {"wall turned by 0.01", {0, 100, 0}, {512 * std::cos(0.01), 512 * std::sin(0.01), 0}, {0, 0, 512}, 0, false},
        {"wall at 30 degrees", {0, 100, 0}, {512 * std::cos(0.5236), 512 * std::sin(0.5236), 0}, {0, 0, 512}, 0, false},
        {"floor seen with roll", {0, 0, 100}, {512 * std::cos(0.3), 0, -512 * std::sin(0.3)}, {0, -512, 0}, 0, false},
        {"floor seen with pitch", {0, 0, 100}, {512, 0, 0}, {0, -512, 0}, 0.6f, true},
    };
    for (Case &c : cases) {
        if (c.pitch != 0) {
            setviewpoint(0, 0, 0, c.pitch, 0, 0);
            rotateyxv(&c.o);
            rotateyxv(&c.u);
            rotateyxv(&c.w);
            setviewpoint(0, 0, 0, 0, 0, 0);
        }
        drawline = nullptr;
        drawpoly = nullptr;
        setdrawdata(&c.o, &c.u, &c.w);
        EXPECT_EQ(drawline, c.hor ? &drawlinehor : &drawlinetilt) << c.what;
        EXPECT_EQ(drawpoly, &drawpolyhor) << c.what;
    }
}

// With the eye 100 above a level floor the pixel 100 rows below the centre sees
// s = 0, t = -0.3125: texel column 0, row -20 mod 64 = 44. Both span routines
// agree there, and so does the floor drawer through a trapezoid.
TEST(LevelFloor, PixelBelowCentre) {
    level_view();
    settextures();
    Frame f;
    for (auto line : {&drawlinehor, &drawlinetilt}) {
        floorplane();
        setdrawtexture(TEX_COL);
        line(160, 161, 220);
        EXPECT_EQ(f.at(160, 220), 0);
        setdrawtexture(TEX_ROW);
        line(160, 161, 220);
        EXPECT_EQ(f.at(160, 220), 44);
    }

    Tsector s;
    s.floor_a = s.floor_b = s.floor_c = 0;
    s.floor_tex = TEX_ROW;
    setviewpoint(0, 0, 100, 0, 0, 0);
    std::memset(f.row(220), 0, f.w);
    Traps t(-0.5f);
    t.add(0.5f, -99.5f, -100.5f, -99.5f, -100.5f);  // covers only the pixel (160, 220)
    s.draw_floor(&t.m);
    EXPECT_EQ(f.at(160, 220), 44);
    EXPECT_EQ(f.written(), 1);
    EXPECT_TRUE(f.guards_intact());
}

// The polygons drawmp hands on, on the screen (column right, row down).
TEST(DrawMp, TrapezoidsBecomePolygons) {
    level_view();
    floorplane();
    drawpoly = recordpoly;
    struct P {
        int n;
        float v[8];
    };
    struct Case {
        const char *what;
        float ytl, ybl, ytr, ybr;
        std::vector<P> want;
    } cases[] = {
        {"both sides open", 20, -10, 30, 0, {{4, {160, 100, 160, 130, 170, 120, 170, 90}}}},
        // top y = x, bottom y = 10 - x over 0..10: they cross at (5, 5)
        {"left side empty", 0, 10, 10, 0, {{3, {165, 115, 170, 120, 170, 110}}}},
        {"right side empty", 10, 0, 0, 10, {{3, {160, 110, 160, 120, 165, 115}}}},
        {"both sides empty", 0, 10, 0, 10, {}},
        {"a point on the left", 5, 5, 10, 0, {{4, {160, 115, 160, 115, 170, 120, 170, 110}}}},
    };
    for (const Case &c : cases) {
        polys.clear();
        Traps t(0);
        t.add(10, c.ytl, c.ybl, c.ytr, c.ybr);
        drawmp(&t.m);
        ASSERT_EQ(polys.size(), c.want.size()) << c.what;
        for (size_t i = 0; i < polys.size(); i++) {
            ASSERT_EQ((int)polys[i].xs.size(), c.want[i].n) << c.what;
            for (int k = 0; k < c.want[i].n; k++) {
                EXPECT_NEAR(polys[i].xs[k], c.want[i].v[2 * k], 1e-4) << c.what << " vertex " << k;
                EXPECT_NEAR(polys[i].ys[k], c.want[i].v[2 * k + 1], 1e-4) << c.what << " vertex " << k;
            }
        }
    }
}

// With pitch and roll every corner goes through the camera rotation before it
// becomes a pixel: pitch about the lateral axis, then roll about the depth
// axis. Every pixel whose centre, turned back, lies well inside the trapezoid
// is drawn, and none well outside it.
TEST(DrawMp, CornersFollowPitchAndRoll) {
    settextures();
    Frame f;
    setscreensize(320, 240);
    setviewpoint(0, 0, 0, 0.3f, 0.2f, 0);
    floorplane();
    setdrawtexture(TEX_FLAT);
    float e = -40, c = 30, ytl = 25, ybl = -35, ytr = 15, ybr = -20;
    Traps t(e);
    t.add(c, ytl, ybl, ytr, ybr);
    drawmp(&t.m);
    int inside = check_trapezoid_coverage(f, e, c, ytl, ybl, ytr, ybr, [](int col, int row, double *x, double *y) {
        float px, py;
        rotatexyp(col - 160, 160, 120 - row, &px, &py);
        *x = px;
        *y = py;
    });
    EXPECT_GT(inside, 2000);
    EXPECT_TRUE(f.guards_intact());
}

// Tilted, pieces that meet give each pixel on their common edges to exactly
// one of them, also where one piece has a corner on the other's side or edge.
// The pieces tile a rectangle a little larger than the screen turned back.
std::vector<int> writes;
void countline(int x1, int x2, int y) {
    for (int x = std::max(x1, 0); x < std::min(x2, 320); x++)
        if (y >= 0 && y < 240)
            writes[y * 320 + x]++;
}

TEST(DrawMp, TiltedPiecesShareTheirEdgesExactly) {
    setscreensize(320, 240);
    floorplane();
    const float views[][2] = {{0.3f, 0.7f}, {-0.45f, 2.2f}, {0.1f, -1.5707964f}, {0.5f, 3.1415927f}, {0, 0.25f}};
    for (auto &v : views) {
        setviewpoint(0, 0, 0, v[0], v[1], 0);
        Tclip screen = {};
        makeclip(&screen);
        deltraps(screen.traps);
        float x0 = std::floor(screen.xmin) - 1, x1 = std::ceil(screen.xmax) + 1;
        float y0 = std::floor(screen.ymin) - 1, y1 = std::ceil(screen.ymax) + 1;
        drawline = countline;  // only the coverage counts
        writes.assign(320 * 240, 0);
        // The lower pieces, over [x0, cut] and [cut, x1], reach up to the
        // line y = 0.25 x; the upper ones are split at mid instead, so that
        // each row has a corner on the other's edge where that has none, and
        // the two sides at cut and mid meet nowhere.
        float cut = -37.5f, mid = 20;
        Traps lo1(x0), lo2(cut), hi1(x0), hi2(mid);
        lo1.add(cut, 0.25f * x0, y0, 0.25f * cut, y0);
        lo2.add(x1, 0.25f * cut, y0, 0.25f * x1, y0);
        hi1.add(mid, y1, 0.25f * x0, y1, 0.25f * mid);
        hi2.add(x1, y1, 0.25f * mid, y1, 0.25f * x1);
        for (Traps *t : {&lo1, &lo2, &hi1, &hi2})
            drawmp(&t->m);
        for (int i = 0; i < 320 * 240; i++)
            ASSERT_EQ(writes[i], 1) << "pitch " << v[0] << " roll " << v[1] << " column " << i % 320 << " row "
                                    << i / 320;
    }
    drawline = drawlinehor;
}

// A zero-width trapezoid draws nothing (not even the one column its sides
// would round to) and the next one still starts at the common x.
TEST(DrawMp, ZeroWidthTrapezoidsAreSkipped) {
    level_view();
    floorplane();
    drawpoly = recordpoly;
    polys.clear();
    Traps t(-100);
    t.add(-50, 10, -10, 10, -10).add(-50, 100, -100, 100, -100).add(-50, 0, 0, 0, 0).add(0, 20, -20, 20, -20);
    drawmp(&t.m);
    ASSERT_EQ(polys.size(), 2u);
    EXPECT_FLOAT_EQ(polys[0].xs[0], 60);
    EXPECT_FLOAT_EQ(polys[0].xs[2], 110);
    EXPECT_FLOAT_EQ(polys[1].xs[0], 110);
    EXPECT_FLOAT_EQ(polys[1].xs[2], 160);
    EXPECT_FLOAT_EQ(polys[1].ys[0], 100);
    polys.clear();
}

// The crossing triangle on the frame: everything well inside it is drawn,
// nothing well outside it, in particular not the part left of the crossing
// where the top edge runs below the bottom edge.
TEST(DrawMp, CrossingTriangleCoverage) {
    level_view();
    settextures();
    Frame f;
    floorplane();
    setdrawtexture(TEX_FLAT);
    // top from (-60, -40) to (40, 50), bottom from (-60, 30) to (40, -30)
    float e = -60, c = 40, ytl = -40, ytr = 50, ybl = 30, ybr = -30;
    Traps t(e);
    t.add(c, ytl, ybl, ytr, ybr);
    drawmp(&t.m);
    int inside = check_trapezoid_coverage(f, e, c, ytl, ybl, ytr, ybr, [](int col, int row, double *x, double *y) {
        *x = col - 160;
        *y = 120 - row;
    });
    EXPECT_GT(inside, 500);
    EXPECT_TRUE(f.guards_intact());
}

// Rows and columns are sampled at integers with a tolerance of 0.0001 at the
// top, left and right; the last row is the truncated bottom without tolerance.
TEST(DrawPolyHor, ToleranceRowsAndColumns) {
    level_view();
    floorplane();
    drawline = recordline;
    struct Case {
        const char *what;
        float left, right, top, bottom;
        int x1, x2, y0, y1;
    } cases[] = {
        {"on integers", 20, 30, 10, 20, 20, 31, 10, 20},
        {"within tolerance", 20.00005f, 29.99995f, 10.00005f, 19.99995f, 20, 31, 10, 19},
        {"beyond tolerance", 20.0002f, 29.9998f, 10.0002f, 20.5f, 21, 30, 11, 20},
        {"cut at the last screen row", 0, 5, 230, 300, 0, 6, 230, 239},
        {"narrower than a pixel", 20.2f, 20.8f, 10, 12, 21, 21, 10, 12},
    };
    for (const Case &c : cases) {
        spans.clear();
        float xs[4] = {c.left, c.left, c.right, c.right}, ys[4] = {c.top, c.bottom, c.bottom, c.top};
        drawpolyhor(xs, ys, 4);
        ASSERT_EQ((int)spans.size(), c.y1 - c.y0 + 1) << c.what;
        for (size_t i = 0; i < spans.size(); i++)
            EXPECT_EQ(spans[i], (Span{c.x1, c.x2, c.y0 + (int)i})) << c.what << " span " << i;
    }
    // A slanted edge: from (10, 0) down to (20, 10), span starts at the
    // ceiling of the edge's x on each row.
    spans.clear();
    float xs[3] = {10, 10, 20}, ys[3] = {0, 10, 10};
    drawpolyhor(xs, ys, 3);
    ASSERT_EQ(spans.size(), 11u);
    for (int y = 0; y <= 10; y++)
        EXPECT_EQ(spans[y], (Span{10, 11 + y, y}));
}

// Nothing outside the screen is drawn, a non-finite vertex draws nothing, and
// an empty or reversed span writes nothing.
TEST(DrawPolyHor, OffScreenAndDegenerate) {
    level_view();
    settextures();
    Frame f;
    floorplane();
    setdrawtexture(TEX_FLAT);
    const float inf = INFINITY, nan = NAN;
    struct Case {
        const char *what;
        float xs[4], ys[4];
    } cases[] = {
        {"left", {-50, -50, -1.5f, -1.5f}, {10, 50, 50, 10}},  {"right", {320, 320, 400, 400}, {10, 50, 50, 10}},
        {"above", {10, 10, 50, 50}, {-50, -0.5f, -0.5f, -50}}, {"below", {10, 10, 50, 50}, {240, 300, 300, 240}},
        {"infinite", {10, 10, inf, 50}, {10, 50, 50, 10}},     {"NaN", {10, 10, 50, 50}, {10, nan, 50, 10}},
    };
    for (Case &c : cases) {
        drawpolyhor(c.xs, c.ys, 4);
        EXPECT_EQ(f.written(), 0) << c.what;
    }
    for (auto line : {&drawlinehor, &drawlinetilt})
        for (int x2 : {10, 9, -100}) {
            line(10, x2, 5);
            line(400, 500, 5);
            line(-500, -1, 5);
            line(0, 10, -1);
            line(0, 10, 240);
        }
    EXPECT_EQ(f.written(), 0);
    EXPECT_TRUE(f.guards_intact());
}

// A polygon much larger than the frame fills exactly the frame: every pixel,
// and not one byte around it, for both span routines, also on a frame whose
// rows are padded.
TEST(DrawPolyHor, LargePolygonStaysInsideFrame) {
    settextures();
    for (int w : {320, 322}) {
        setscreensize(w, 240);
        setviewpoint(0, 0, 0, 0, 0, 0);
        for (bool tilt : {false, true}) {
            Frame f(w, 240);
            Tvector o = {0, 100, 0}, u = {512, tilt ? 300.0 : 0.0, 0}, v = {0, 0, 512};
            setdrawdata(&o, &u, &v);
            ASSERT_EQ(drawline, tilt ? &drawlinetilt : &drawlinehor);
            setdrawtexture(TEX_FLAT);
            float xs[4] = {-5000, -3000, 7000, 9000}, ys[4] = {-4000, 9000, 8000, -6000};
            drawpolyhor(xs, ys, 4);
            EXPECT_EQ(f.written(), w * 240) << w << " tilt " << tilt;
            EXPECT_TRUE(f.guards_intact()) << w << " tilt " << tilt;
        }
    }
}

namespace {

// The span arithmetic written out plainly, pixel by pixel from x1 without any
// clamp, keeping only the pixels that land in the frame.
uint32_t lowbits(double d) {
    if (!std::isfinite(d))
        return 0;  // a zero denominator on the horizon row
    return (uint32_t)(int64_t)std::fmod(std::trunc(d), 4294967296.0);
}

void ref_hor(unsigned char *row, int w, int x1, int x2, int y) {
    const Ttexture &t = *curtxt;
    double X = x1 - scr_ox, Y = y - scr_oy;
    double k = 65536 / (PERSP_C.y * Y + PERSP_C.z);
    uint32_t u = lowbits((PERSP_A.x * X + PERSP_A.y * Y + PERSP_A.z) * t.xsize * k);
    uint32_t v = lowbits((PERSP_B.x * X + PERSP_B.y * Y + PERSP_B.z) * t.ysize * k);
    uint32_t du = lowbits(t.xsize * PERSP_A.x * k), dv = lowbits(t.ysize * PERSP_B.x * k);
    for (int x = x1; x < x2; x++) {
        if (x >= 0 && x < w)
            row[x] = t.pixels[((v >> 16) & (t.ysize - 1)) * t.xsize + ((u >> 16) & (t.xsize - 1))];
        u += du;
        v += dv;
    }
}

// Out of int range the conversion gives INT_MIN, as the processor's does.
int32_t toint(double q) { return std::fabs(q) < 2147483648.0 ? (int32_t)q : INT32_MIN; }

void ref_tilt(unsigned char *row, int w, int x1, int x2, int y) {
    const Ttexture &t = *curtxt;
    double X = x1 - scr_ox, Y = y - scr_oy;
    double U = (PERSP_A.x * X + PERSP_A.y * Y + PERSP_A.z) * t.xsize;
    double V = (PERSP_B.x * X + PERSP_B.y * Y + PERSP_B.z) * t.ysize;
    double D = PERSP_C.x * X + PERSP_C.y * Y + PERSP_C.z;
    for (int x = x1; x < x2; x++) {
        if (x >= 0 && x < w)
            row[x] = t.pixels[(toint(V / D) & (t.ysize - 1)) * t.xsize + (toint(U / D) & (t.xsize - 1))];
        U += t.xsize * PERSP_A.x;
        V += t.ysize * PERSP_B.x;
        D += PERSP_C.x;
    }
}

}  // namespace

// The span routines against the plain arithmetic over many random planes and
// spans, including spans that start or end off the frame, planes whose
// denominator crosses zero inside the span and textures of several shapes.
TEST(SpanRoutines, MatchPlainArithmetic) {
    level_view();
    std::mt19937_64 rng(12345);
    std::uniform_real_distribution<double> coord(-1000, 1000);
    std::uniform_int_distribution<int> col(-3000, 400), len(0, 700), rowd(-2, 241);
    const long sizes[][2] = {{64, 64}, {256, 1}, {1, 128}, {32, 256}};
    Frame f;
    std::vector<unsigned char> want(f.w);
    int drawn = 0;
    std::string default_spans = draw_spans();
    // Every set of span routines this machine runs, on the same planes and spans.
    std::vector<std::string> sets = draw_spansets();
    ASSERT_FALSE(sets.empty());
    for (int iter = 0; iter < 4000; iter++) {
        settextures(sizes[iter % 4][0], sizes[iter % 4][1]);
        Tvector o = {coord(rng), coord(rng), coord(rng)}, u = {coord(rng), coord(rng), coord(rng)},
                w = {coord(rng), coord(rng), coord(rng)};
        if (iter % 3 == 0)
            u.z = w.z = 0;  // a level plane: the span routine divides once per row
        setdrawtexture(iter % 2 ? TEX_COL : TEX_ROW);
        int x1 = col(rng), x2 = x1 + len(rng), y = rowd(rng);
        for (const std::string &set : sets)
            for (bool tilt : {false, true}) {
                ASSERT_TRUE(draw_setspans(set.c_str()));
                setdrawdata(&o, &u, &w);
                if (y >= 0 && y < f.h) {
                    std::memset(f.row(y), 0, f.w);
                    std::memset(want.data(), 0, f.w);
                    (tilt ? ref_tilt : ref_hor)(want.data(), f.w, x1, x2, y);
                }
                (tilt ? drawlinetilt : drawlinehor)(x1, x2, y);
                if (y >= 0 && y < f.h) {
                    ASSERT_EQ(std::memcmp(f.row(y), want.data(), f.w), 0)
                        << set << " spans, iteration " << iter << (tilt ? " tilt" : " hor") << " span " << x1 << ".."
                        << x2 << " row " << y;
                    drawn += x2 > 0 && x1 < f.w && x2 > x1;
                }
            }
    }
    draw_setspans(default_spans.c_str());
    EXPECT_GT(drawn, 1000);
    EXPECT_TRUE(f.guards_intact());
}

// Planes set up so that pixels fall exactly on texel boundaries, where one unit
// in the last fixed-point place or one rounding of a running sum decides the
// texel: the steps of the hor routine land on the last fraction of a texel,
// and the tilt routine adds steps that are not exact in binary (0.1, 0.7), so
// summing them in another order, or multiplying, shows on the frame.
TEST(SpanRoutines, ExactAtTexelBoundaries) {
    level_view();
    settextures();
    Frame f;
    std::vector<unsigned char> want(f.w);
    struct Case {
        const char *what;
        Tvector a, b, c;
    } cases[] = {
        {"u one texel per pixel, at its last fraction", {1024, 0, 65535.0 / 64}, {0, 0, 0}, {0, 0, 65536}},
        {"v one texel per pixel, at its last fraction", {0, 0, 0}, {1024, 0, 65535.0 / 64}, {0, 0, 65536}},
        {"steps of 0.1 and 0.7 texels", {0.1 / 64, 0, 0.3}, {0.7 / 64, 0, 0.2}, {0, 0, 1}},
        {"steps of 0.1 with a growing denominator", {0.1 / 64, 0, 0}, {0.3 / 64, 0, 0}, {1e-3, 0, 1}},
    };
    std::string default_spans = draw_spans();
    for (const std::string &set : draw_spansets())
        for (const Case &c : cases)
            for (int tex : {TEX_COL, TEX_ROW})
                for (int x1 : {-4000, -17, 0, 5})
                    for (bool tilt : {false, true}) {
                        ASSERT_TRUE(draw_setspans(set.c_str()));
                        PERSP_A = c.a;
                        PERSP_B = c.b;
                        PERSP_C = c.c;
                        setdrawtexture(tex);
                        std::memset(f.row(77), 0, f.w);
                        std::memset(want.data(), 0, f.w);
                        (tilt ? ref_tilt : ref_hor)(want.data(), f.w, x1, 301, 77);
                        (tilt ? drawlinetilt : drawlinehor)(x1, 301, 77);
                        ASSERT_EQ(std::memcmp(f.row(77), want.data(), f.w), 0)
                            << set << " spans, " << c.what << (tilt ? " tilt" : " hor") << " from " << x1;
                    }
    draw_setspans(default_spans.c_str());
}

namespace {

// A span routine that is not the rasterizer's own: the polygon routine then
// hands it each row's span, which it passes on to the rasterizer's routine.
void (*passed_on)(int x1, int x2, int y);
void pass_on(int x1, int x2, int y) { passed_on(x1, x2, y); }

}  // namespace

// Each set's polygon routine walks the rows straight into its span kernel;
// the same polygons walked one span call at a time must give the same frame.
TEST(SpanRoutines, FusedRowWalkMatchesSpanBySpan) {
    level_view();
    std::mt19937_64 rng(777);
    std::uniform_real_distribution<double> coord(-1000, 1000);
    std::uniform_real_distribution<float> sx(-200, 520), sy(-150, 390);
    Frame a, b;
    std::string default_spans = draw_spans();
    int drawn = 0;
    for (int iter = 0; iter < 600; iter++) {
        settextures(iter % 3 ? 64 : 128, iter % 2 ? 64 : 32);
        Tvector o = {coord(rng), coord(rng), coord(rng)}, u = {coord(rng), coord(rng), coord(rng)},
                w = {coord(rng), coord(rng), coord(rng)};
        if (iter % 2 == 0)
            u.z = w.z = 0;  // a level plane
        float xs[4], ys[4];
        int n = 3 + iter % 2;
        for (int i = 0; i < n; i++) {
            xs[i] = sx(rng);
            ys[i] = sy(rng);
        }
        setdrawtexture(iter % 2 ? TEX_COL : TEX_ROW);
        for (const std::string &set : draw_spansets()) {
            ASSERT_TRUE(draw_setspans(set.c_str()));
            setdrawdata(&o, &u, &w);
            for (int y = 0; y < a.h; y++) {
                std::memset(a.row(y), 0, a.w);
                std::memset(b.row(y), 0, b.w);
            }
            float xa[4], ya[4];
            std::copy(xs, xs + n, xa);
            std::copy(ys, ys + n, ya);
            draw_init(a.row(0), a.w, a.h);
            drawpoly(xa, ya, n);
            passed_on = drawline;
            drawline = pass_on;
            std::copy(xs, xs + n, xa);
            std::copy(ys, ys + n, ya);
            draw_init(b.row(0), b.w, b.h);
            drawpoly(xa, ya, n);
            for (int y = 0; y < a.h; y++)
                ASSERT_EQ(std::memcmp(a.row(y), b.row(y), a.w), 0) << set << " spans, polygon " << iter << " row " << y;
            if (set == "plain")
                drawn += a.written() > 0;
        }
    }
    draw_setspans(default_spans.c_str());
    EXPECT_GT(drawn, 200) << "polygons of 600 that showed on the frame";
    EXPECT_TRUE(a.guards_intact());
    EXPECT_TRUE(b.guards_intact());
}

TEST(SpanRoutines, SetsByName) {
    std::string in_use = draw_spans();
    std::vector<std::string> sets = draw_spansets();
    EXPECT_NE(std::find(sets.begin(), sets.end(), in_use), sets.end()) << in_use;
    // The plain loops are there on every machine; x86-64 always has SSE2.
    EXPECT_NE(std::find(sets.begin(), sets.end(), "plain"), sets.end());
#ifdef __SSE2__
    EXPECT_NE(std::find(sets.begin(), sets.end(), "sse2"), sets.end());
#endif
    for (const std::string &set : sets) {
        EXPECT_TRUE(draw_setspans(set.c_str()));
        EXPECT_EQ(draw_spans(), set);
    }
    EXPECT_FALSE(draw_setspans("mmx"));
    EXPECT_FALSE(draw_setspans(""));
    EXPECT_FALSE(draw_setspans(nullptr));
    EXPECT_EQ(draw_spans(), sets.back()) << "a refused name changed the set";
    EXPECT_TRUE(draw_setspans(in_use.c_str()));
}

// A span starting very far left of the frame still shows the texels the loop
// from its start would have reached (32-bit wrapping steps).
TEST(SpanRoutines, FarOffStartKeepsTexels) {
    level_view();
    settextures();
    Frame f;
    Tvector o = {0, 0, 100}, u = {512, 0, 0}, w = {0, -512, 0};
    setdrawdata(&o, &u, &w);
    setdrawtexture(TEX_COL);
    std::vector<unsigned char> want(f.w);
    std::string default_spans = draw_spans();
    for (const std::string &set : draw_spansets())
        for (int x1 : {-1000000, -5000, -1}) {
            ASSERT_TRUE(draw_setspans(set.c_str()));
            std::memset(want.data(), 0, f.w);
            ref_hor(want.data(), f.w, x1, 200, 200);
            drawlinehor(x1, 200, 200);
            EXPECT_EQ(std::memcmp(f.row(200), want.data(), f.w), 0) << set << " spans, from " << x1;
        }
    draw_setspans(default_spans.c_str());
}

// On a frame wider than 320 columns a level span is drawn in pieces of 320,
// each started afresh from the plane: its truncated 16.16 step then drifts no
// further than over a span of a 320-column frame. A step of 1000.999 units
// drifts by almost a unit a pixel, so whole, the span's last pixels would be
// up to 3840 units (0.06 texel) short of their texel, and those near a texel
// boundary would show the one before. Walked row by row and by a polygon, on
// every set, from the frame's edge and from a few columns off it (the first
// piece starts where the span does, as at any size, and reaches 320 columns
// into the frame).
TEST(SpanRoutines, LongLevelSpansDriftNoMoreThanIn320Columns) {
    const int W = 3840, H = 2160, ROWS = 4;
    setscreensize(W, H);
    setviewpoint(0, 0, 0, 0, 0, 0);
    settextures();
    Frame f(W, ROWS);
    setdrawtexture(TEX_COL);
    // k = 65536 / C.z = 1: u is (A.x X + A.z) * 64 units of 1/65536 texel.
    PERSP_A = {1000.999 / 64, 0, 12345.25 / 64};
    PERSP_B = {0, 0, 0};
    PERSP_C = {0, 0, 65536};
    std::string default_spans = draw_spans();
    int boundary = 0;  // pixels close enough to a texel boundary to tell
    for (const std::string &set : draw_spansets())
        for (int x1 : {0, -5}) {
            ASSERT_TRUE(draw_setspans(set.c_str()));
            drawline = drawlinehor;
            for (int y = 0; y < ROWS; y++)
                std::memset(f.row(y), 0, f.w);
            drawlinehor(x1, W, 0);
            // Rows 1 to 3 by the fused walk of a polygon over the whole width.
            float xs[4] = {(float)x1, (float)x1, (float)W - 0.5f, (float)W - 0.5f};
            float ys[4] = {1, 3, 3, 1};
            drawpolyhor(xs, ys, 4);
            for (int y = 0; y < ROWS; y++)
                for (int x = 0; x < W; x++) {
                    // The exact position, and the furthest a piece's steps may
                    // fall short of it: a unit for each pixel into the piece
                    // and one for the start.
                    double exact = (PERSP_A.x * (x - scr_ox) + PERSP_A.z) * 64;
                    int hi = (int)std::floor((exact + 0.01) / 65536) & 63;
                    int lo = (int)std::floor((exact - 322 + x1) / 65536) & 63;
                    boundary += hi != lo;
                    int got = f.at(x, y);
                    ASSERT_TRUE(got == hi || got == lo) << set << " spans, from " << x1 << ": column " << x << " row "
                                                        << y << " shows texel " << got << ", the plane's is " << hi;
                }
        }
    draw_setspans(default_spans.c_str());
    EXPECT_GT(boundary, 100);
    EXPECT_TRUE(f.guards_intact());
    setscreensize(320, 240);
}

namespace {

// Where a world point (x, y, z) shows up as a pixel offset (X right, Y down).
void pixel_of(double x, double y, double z, double &X, double &Y) {
    double dx = x - view.x, dy = y - view.y;
    double lat = dx * cosz + dy * sinz, dep = dy * cosz - dx * sinz;
    X = scr_foc * lat / dep;
    Y = scr_foc * (view.z - z) / dep;
}

double grad(const Tvector &g, double X, double Y) { return g.x * X + g.y * Y + g.z; }

}  // namespace

// Floors and ceilings are fixed to the world: the floor point above world
// (x, y) has texture coordinates (x / 512, -y / 512), the ceiling point
// (x / 512, y / 512), seen from any place and heading, on sloped planes too
// (512 units per repeat measured in plan).
TEST(Flats, TextureFixedToWorld) {
    setscreensize(320, 240);
    settextures();
    Frame f;
    struct Case {
        double ex, ey, ez, heading;
        float a, b, c;
        double x, y;
    } cases[] = {
        {0, -512, 100, 0, 0, 0, 0, 256, 0},  // under world (256, 0): (0.5, 0)
        {0, 0, 100, 0, 0, 0, 0, 100, 300},
        {300, -200, 50, 1.0, 0, 0, -20, 250, 400},
        {-100, 50, 70, -2.5, 0, 0, 10, -600, -700},
        {0, 0, 300, 0, 0.5f, 0, 0, 200, 500},  // sloped along x
        {10, 20, 400, 0.7, 0.25f, -0.3f, 5, -300, 600},
    };
    for (const Case &c : cases) {
        setviewpoint(c.ex, c.ey, c.ez, 0, 0, (float)c.heading);
        Tsector s;
        s.floor_a = c.a;
        s.floor_b = c.b;
        s.floor_c = c.c;
        s.ceil_a = c.a;
        s.ceil_b = c.b;
        s.ceil_c = c.c;
        s.floor_tex = TEX_COL;
        s.ceil_tex = TEX_ROW;
        Tmonotone empty{};
        double z = c.a * c.x + c.b * c.y + (double)c.c, X, Y;
        pixel_of(c.x, c.y, z, X, Y);
        ASSERT_TRUE(std::isfinite(X) && std::isfinite(Y));

        s.draw_floor(&empty);
        EXPECT_EQ(curtxt, &textures[TEX_COL]);
        double C = grad(PERSP_C, X, Y);
        EXPECT_NEAR(grad(PERSP_A, X, Y) / C, c.x / 512, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(grad(PERSP_B, X, Y) / C, -c.y / 512, 1e-9) << c.x << "," << c.y;

        s.draw_ceiling(&empty);
        EXPECT_EQ(curtxt, &textures[TEX_ROW]);
        C = grad(PERSP_C, X, Y);
        EXPECT_NEAR(grad(PERSP_A, X, Y) / C, c.x / 512, 1e-9) << c.x << "," << c.y;
        EXPECT_NEAR(grad(PERSP_B, X, Y) / C, c.y / 512, 1e-9) << c.x << "," << c.y;
    }
    EXPECT_EQ(f.written(), 0);
}

// The same flat floor and ceiling with the same texture, the ceiling as far
// above the eye as the floor is below: the ceiling's picture is the floor's
// turned upside down on the screen, and its texels mirrored in world y.
TEST(Flats, CeilingMirrorsFloorInY) {
    level_view();
    settextures(64, 64);
    setviewpoint(37, 91, 100, 0, 0, 0);
    Tsector s;
    s.floor_a = s.floor_b = s.ceil_a = s.ceil_b = 0;
    s.floor_c = 0;
    s.ceil_c = 200;
    for (int tex : {TEX_COL, TEX_ROW}) {
        s.floor_tex = s.ceil_tex = tex;
        Frame f;
        Traps below(-160), above(-160);
        below.add(160, -20.5f, -119.5f, -20.5f, -119.5f);
        above.add(160, 119.5f, 20.5f, 119.5f, 20.5f);
        s.draw_floor(&below.m);
        s.draw_ceiling(&above.m);
        for (int d = 21; d < 120; d += 7)
            for (int col = 0; col < 320; col += 13) {
                unsigned char fl = f.at(col, 120 + d), ce = f.at(col, 120 - d);
                double y = view.y + 160 * 100 / (double)d;
                // texel row of the floor -y/512*64, of the ceiling +y/512*64
                double frac = std::fmod(y / 8, 1.0);
                if (tex == TEX_COL) {
                    EXPECT_EQ(fl, ce) << col << "," << d;
                } else if (frac > 0.01 && frac < 0.99) {
                    EXPECT_EQ((fl + ce + 1) % 64, 0) << col << "," << d << " y " << y;
                }
            }
    }
}

TEST(Wall, DrawsItsPieceWithItsTexture) {
    level_view();
    settextures();
    Frame f;
    Tvector o = {0, 100, 0}, u = {512, 0, 0}, w = {0, 0, 512};
    setdrawdata(&o, &u, &w);
    Twall wall;
    wall.tex = TEX_OTHER;
    Traps t(-10.5f);
    t.add(9.5f, 9.5f, -10.5f, 9.5f, -10.5f);
    wall.draw(&t.m);
    EXPECT_EQ(curtxt, &textures[TEX_OTHER]);
    EXPECT_EQ(f.at(160, 120), 9);
    EXPECT_EQ(f.written(), 20 * 20);
    EXPECT_TRUE(f.guards_intact());
}
