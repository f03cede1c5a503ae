// Sector contours and their front-to-back order, on sectors built by hand over
// a private vertex table.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "map/map.h"
#include "render/geom.h"

namespace {

using Pts = std::vector<std::pair<double, double>>;

// A sector of closed loops, each given in drawing order (clockwise for a room,
// anticlockwise for a pillar, y up), over its own vertex table.
struct HandSector {
    std::vector<Tvertex> vt;
    std::vector<Tline> ln;
    Tsector s;

    explicit HandSector(const std::vector<Pts> &loops) {
        for (const Pts &loop : loops) {
            long base = (long)vt.size();
            for (size_t i = 0; i < loop.size(); i++) {
                vt.push_back({loop[i].first, loop[i].second});
                Tline l;
                l.vert1 = base + (long)i;
                l.vert2 = base + (long)((i + 1) % loop.size());
                l.flags = i + 1 == loop.size() ? 1 : 0;
                l.back = (unsigned char)(i + 1 == loop.size() ? loop.size() - 1 : 0);
                ln.push_back(l);
            }
        }
        s.lines = ln.data();
        s.linesnum = (long)ln.size();
    }
    ~HandSector() { s.lines = nullptr; }

    std::vector<Tcont> contours() {
        Tvertex *old = verts;
        verts = vt.data();
        std::vector<Tcont> c(ln.size() + 1);
        int n = s.build_contours(c.data());
        verts = old;
        c.resize(n);
        return c;
    }
    long index(const Tline *l) const { return (long)(l - ln.data()); }
};

// The regular n-gon of radius r around the origin, clockwise.
Pts polygon(int n, double r) {
    Pts p;
    for (int i = 0; i < n; i++) {
        double a = -2 * M_PI * i / n;
        p.push_back({r * std::cos(a), r * std::sin(a)});
    }
    return p;
}

Pts box_cw(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}}; }

void look(double x, double y, float heading) {
    setscreensize(320, 240);
    setviewpoint(x, y, 100, 0, 0, heading);
    MIN_LX = -160;
    MAX_LX = 159;
}

// Every contour is a chain going left to right whose last entry is its right
// end (a last line that leaves the front of the eye ends at MAX_LX, which may
// lie left of its start when that start is off the screen).
void expect_chain(const Tcont &c) {
    ASSERT_GE(c.count, 1);
    ASSERT_LE(c.count, (int)CONT_LINES);
    EXPECT_EQ(c.xs[c.count - 1], c.xr);
    EXPECT_LE(c.xl, c.xs[0]);
    for (int j = 1; j < c.count; j++) {
        if (c.xs[j] != (float)MAX_LX) {
            EXPECT_LT(c.xs[j - 1], c.xs[j]);
        }
    }
    EXPECT_LE(c.dmin, c.dmax);
}

TEST(Contours, ConvexRoomFromInsideIsOneContourOverTheScreen) {
    // A corridor seen along its length: the side walls come from behind the
    // eye and go back behind it, so the one contour runs from MIN_LX to MAX_LX.
    {
        HandSector h({box_cw(-500, -500, 500, 5000)});
        look(0, 0, 0);
        std::vector<Tcont> c = h.contours();
        ASSERT_EQ(c.size(), 1u);
        EXPECT_EQ(h.index(c[0].first), 0);
        EXPECT_EQ(c[0].count, 3);
        EXPECT_EQ(c[0].xl, (float)MIN_LX);
        EXPECT_EQ(c[0].xr, (float)MAX_LX);
        EXPECT_EQ(c[0].dmin, 0.0);
        EXPECT_EQ(c[0].dmax, 5000.0);
    }
    // At any heading: one contour over the whole screen. Where a screen edge is
    // crossed by a line from behind, that end is the limit itself and dmin is
    // 0; a corner in front but off the screen is taken as it projects. However
    // the walk starts, the run cut by the loop's start is joined.
    bool joined = false;
    for (const Pts &room : {box_cw(-500, -400, 700, 900), polygon(7, 800)}) {
        HandSector h({room});
        for (int k = 0; k < 48; k++) {
            look(30, -20, (float)(2 * M_PI * k / 48));
            std::vector<Tcont> c = h.contours();
            ASSERT_EQ(c.size(), 1u) << "heading step " << k;
            EXPECT_LE(c[0].xl, (float)MIN_LX);
            EXPECT_GE(c[0].xr, (float)MAX_LX);
            bool behind = c[0].xl == (float)MIN_LX || c[0].xr == (float)MAX_LX;
            EXPECT_EQ(c[0].dmin == 0, behind);
            EXPECT_GT(c[0].dmax, 0.0);
            expect_chain(c[0]);
            if (h.index(c[0].first) + c[0].count > (long)room.size())
                joined = true;
        }
    }
    EXPECT_TRUE(joined) << "no heading put the loop's start inside the visible run";
}

struct BuildCase {
    const char *name;
    Pts loop;
    // Expected contours: first line, count, xl, xr, dmin, dmax.
    struct Want {
        long first;
        int count;
        float xl, xr;
        double dmin, dmax;
    };
    std::vector<Want> want;
};

TEST(Contours, OutlinesSeenFromTheEye) {
    const float L = -160, R = 159;
    std::vector<BuildCase> cases = {
        // Seen from outside: the near line faces away and is passed over; the
        // side walls' inner faces and the far wall form one contour.
        {"box ahead", box_cw(-200, 1000, 200, 1400), {{0, 3, -32, 32, 1000, 1400}}},
        // Wholly left of the screen: nothing.
        {"left of the screen", box_cw(-2000, 1000, -1800, 1200), {}},
        // The far line starts left of MIN_LX and reaches in: the contour starts
        // there; the left wall, wholly left, starts nothing.
        {"reaching in from the left",
         box_cw(-1500, 1000, -100, 1200),
         {{1, 1, -200, (float)(-160.0 * 100 / 1200), 1200, 1200}}},
        // The right wall leaves the front of the eye: it ends the contour at
        // MAX_LX with dmin 0. The left wall comes from behind but faces away.
        {"leaving the front", box_cw(100, -500, 300, 500), {{1, 2, 32, R, 0, 500}}},
        // The left wall comes from behind and faces the eye: a contour from
        // MIN_LX; the right wall leaves the front facing away and does not join.
        {"from behind", box_cw(-300, -500, -100, 500), {{0, 2, L, -32, 0, 500}}},
    };
    for (const BuildCase &bc : cases) {
        SCOPED_TRACE(bc.name);
        HandSector h({bc.loop});
        look(0, 0, 0);
        std::vector<Tcont> c = h.contours();
        ASSERT_EQ(c.size(), bc.want.size());
        for (size_t i = 0; i < c.size(); i++) {
            const auto &w = bc.want[i];
            EXPECT_EQ(c[i].sector, &h.s);
            EXPECT_EQ(h.index(c[i].first), w.first);
            EXPECT_EQ(c[i].count, w.count);
            EXPECT_FLOAT_EQ(c[i].xl, w.xl);
            EXPECT_FLOAT_EQ(c[i].xr, w.xr);
            EXPECT_DOUBLE_EQ(c[i].dmin, w.dmin);
            EXPECT_DOUBLE_EQ(c[i].dmax, w.dmax);
            expect_chain(c[i]);
        }
    }
}

TEST(Contours, APillarAndItsRoomGiveSeparateContours) {
    // The pillar's loop faces out of it: from the eye its near side shows.
    Pts pillar = {{-100, 1000}, {100, 1000}, {100, 1200}, {-100, 1200}};
    HandSector h({box_cw(-2000, -2000, 2000, 2000), pillar});
    look(0, 0, 0);
    std::vector<Tcont> c = h.contours();
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].xl, (float)MIN_LX);
    EXPECT_EQ(c[0].xr, (float)MAX_LX);
    EXPECT_EQ(h.index(c[1].first), 4);  // the pillar's near line, (-100,1000)->(100,1000)
    EXPECT_EQ(c[1].count, 1);
    EXPECT_FLOAT_EQ(c[1].xl, -16);
    EXPECT_FLOAT_EQ(c[1].xr, 16);
}

}  // namespace

namespace {

TEST(Contours, ALongRunGoesOnInTheNextRecord) {
    // A 100-gon around the eye shows some 26 lines over the screen: more than
    // one record holds. The run goes on in further records, each starting
    // where the one before ends, with the line after its last one.
    HandSector h({polygon(100, 1000)});
    for (int k = 0; k < 36; k++) {
        look(0, 0, (float)(2 * M_PI * k / 36));
        std::vector<Tcont> c = h.contours();
        ASSERT_GE(c.size(), 2u);
        ASSERT_LE(c.size(), 3u);
        // Follow the records along the outline from the leftmost one.
        size_t at = c.size();
        for (size_t i = 0; i < c.size(); i++)
            if (c[i].xl <= (float)MIN_LX)
                at = i;
        ASSERT_LT(at, c.size());
        int lines = 0;
        for (size_t n = 0; n < c.size(); n++) {
            const Tcont &r = c[at];
            expect_chain(r);
            lines += r.count;
            if (n + 1 == c.size())
                break;
            size_t next = c.size();
            for (size_t i = 0; i < c.size(); i++)
                if (h.index(c[i].first) == (h.index(r.first) + r.count) % 100)
                    next = i;
            ASSERT_LT(next, c.size()) << "heading step " << k;
            EXPECT_EQ(c[next].xl, r.xr);
            at = next;
        }
        EXPECT_GE(c[at].xr, (float)MAX_LX);
        EXPECT_GE(lines, 25);
    }
}

// Contours over single lines (or chains) of a private vertex table, with the
// screen spans and depths given directly, for the order test.
struct HandLines {
    std::vector<Tvertex> vt;
    std::vector<Tline> ln;
    Tvertex *old = verts;

    explicit HandLines(const std::vector<std::pair<Tvertex, Tvertex>> &segs) {
        for (const auto &sg : segs) {
            vt.push_back(sg.first);
            vt.push_back(sg.second);
        }
        ln.resize(segs.size());
        for (size_t i = 0; i < segs.size(); i++) {
            ln[i].vert1 = (long)(2 * i);
            ln[i].vert2 = (long)(2 * i + 1);
        }
        verts = vt.data();
    }
    ~HandLines() { verts = old; }

    // A contour of lines first..first+count-1 with the given x entries.
    Tcont cont(int first, std::vector<float> xs, float xl, double dmin = 0, double dmax = 1e9) {
        Tcont c = {};
        c.first = &ln[first];
        c.count = (int)xs.size();
        c.xl = xl;
        for (size_t j = 0; j < xs.size(); j++)
            c.xs[j] = xs[j];
        c.xr = xs.back();
        c.dmin = dmin;
        c.dmax = dmax;
        return c;
    }
};

TEST(Contours, BeforeDecidesOnTheLinesAtTheOverlap) {
    // Eye near the origin looking up +y. Line 0 near, line 1 farther behind it,
    // line 2 crossing line 0 (nearer on the left), and lines 3, 4 as one
    // contour: line 3 in front of line 1, line 4 beyond it.
    HandLines h({{{-100, 100}, {100, 100}},
                 {{-200, 300}, {200, 300}},
                 {{-100, 50}, {100, 150}},
                 {{-300, 200}, {0, 200}},
                 {{0, 500}, {300, 500}}});
    Tcont nearc = h.cont(0, {100}, -100, 100, 100);
    Tcont farc = h.cont(1, {150}, -150, 300, 300);
    Tcont touch = h.cont(1, {300}, 100, 300, 300);  // starts exactly where nearc ends
    Tcont cross = h.cont(2, {80}, -80, 50, 150);
    Tcont chain = h.cont(3, {0, 120}, -120, 200, 500);
    Tcont under2 = h.cont(1, {110}, 20, 300, 300);  // overlap starts under the chain's 2nd line

    struct Case {
        const char *name;
        Tcont *a, *b;
        bool want;
    } cases[] = {
        {"nearer before farther", &nearc, &farc, true},
        {"farther not before nearer", &farc, &nearc, false},
        {"touching spans", &nearc, &touch, false},
        {"touching spans, other way", &touch, &nearc, false},
        // Crossing lines: decided by the side of the other line that the
        // first end lies on.
        {"crossing, the nearer one at the left", &cross, &nearc, true},
        {"crossing, the farther one at the left", &nearc, &cross, false},
        // The line under the other contour's left end decides.
        {"chain, first line", &chain, &farc, true},
        {"chain, second line", &chain, &under2, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(before(c.a, c.b), c.want) << c.name;

    // Far from the origin the areas of the side test pass the range of an int;
    // only their sign counts.
    HandLines big({{{-1e5, 1e5}, {1e5, 1e5}}, {{-2e5, 3e5}, {2e5, 3e5}}});
    Tcont bnear = big.cont(0, {100}, -100, 1e5, 1e5), bfar = big.cont(1, {150}, -150, 3e5, 3e5);
    EXPECT_TRUE(before(&bnear, &bfar));
    EXPECT_FALSE(before(&bfar, &bnear));

    // b wholly nearer than a: false without looking at the lines.
    Tcont deep = h.cont(0, {100}, -100, 5000, 6000);
    EXPECT_FALSE(before(&deep, &farc));
}

TEST(Contours, SortPutsFrontContoursFirstAndStopsAtACycle) {
    // Three lines that each lie beyond another one (a pinwheel), and a fourth
    // contour that overlaps none of them.
    HandLines h({{{0, 0}, {10, 0}},     // a: its left is +y
                 {{20, 5}, {20, 15}},   // b: beyond a; its left is x < 20
                 {{5, 30}, {-5, 2}},    // c: beyond b; a lies beyond c
                 {{50, 0}, {60, 0}}});  // d
    Tcluster cl;
    cl.conts = new Tcont[4];
    cl.contsmax = 4;
    cl.conts[0] = h.cont(0, {100}, -100);
    cl.conts[1] = h.cont(1, {100}, -100);
    cl.conts[2] = h.cont(2, {100}, -100);
    cl.conts[3] = h.cont(3, {150}, 120);
    ASSERT_TRUE(before(&cl.conts[0], &cl.conts[1]));
    ASSERT_TRUE(before(&cl.conts[1], &cl.conts[2]));
    ASSERT_TRUE(before(&cl.conts[2], &cl.conts[0]));
    cl.sort_contours(4);
    // d is placed first by a swap with a; the cycle then stops the sort.
    EXPECT_EQ(cl.conts[0].first, &h.ln[3]);
    EXPECT_EQ(cl.conts[1].first, &h.ln[1]);
    EXPECT_EQ(cl.conts[2].first, &h.ln[2]);
    EXPECT_EQ(cl.conts[3].first, &h.ln[0]);

    // Without a cycle each place takes the first contour that nothing left
    // lies in front of: the one beside comes first, then near, then far.
    Tcluster c2;
    c2.conts = new Tcont[3];
    c2.contsmax = 3;
    HandLines g({{{-100, 300}, {100, 300}}, {{-100, 100}, {100, 100}}, {{200, 100}, {300, 100}}});
    c2.conts[0] = g.cont(0, {50}, -50);    // far
    c2.conts[1] = g.cont(2, {140}, 100);   // beside both, overlaps none
    c2.conts[2] = g.cont(1, {100}, -100);  // near
    c2.sort_contours(3);
    EXPECT_EQ(c2.conts[0].first, &g.ln[2]);
    EXPECT_EQ(c2.conts[1].first, &g.ln[1]);
    EXPECT_EQ(c2.conts[2].first, &g.ln[0]);
}

}  // namespace
