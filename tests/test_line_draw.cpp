// Drawing one line into the current clip region: what is drawn (probe items
// record the pieces they are handed), what the region keeps over the line's
// span afterwards, and the port line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "clip/tclip.h"
#include "map/map.h"
#include "render/draw.h"
#include "render/geom.h"

namespace {

// One trapezoid as plain values (a copied Ttrap would count itself out of
// total_traps when destroyed).
struct Trap {
    float x;
    int topseg, botseg;
    float ytl, ybl, ytr, ybr;
};

// One trapezoid list as plain values, for comparing a region before and after.
struct Snap {
    float xmin = 0, xmax = 0;
    std::vector<Trap> traps;
    bool operator==(const Snap &o) const {
        if (xmin != o.xmin || xmax != o.xmax || traps.size() != o.traps.size())
            return false;
        for (size_t i = 0; i < traps.size(); i++) {
            const Trap &a = traps[i], &b = o.traps[i];
            if (a.x != b.x || a.ytl != b.ytl || a.ybl != b.ybl || a.ytr != b.ytr || a.ybr != b.ybr ||
                a.topseg != b.topseg || a.botseg != b.botseg)
                return false;
        }
        return true;
    }
};

Snap snap(const Tmonotone &m) {
    Snap s;
    s.xmin = m.xmin;
    s.xmax = m.xmax;
    for (const Ttrap *t = m.traps; t; t = t->next)
        s.traps.push_back({t->x, t->topseg, t->botseg, t->ytl, t->ybl, t->ytr, t->ybr});
    return s;
}

// The open interval [bottom, top] of a list at x (inside its range).
struct Iv {
    float bot, top;
};
Iv interval(const Snap &s, float x) {
    float left = s.xmin;
    for (const Trap &t : s.traps) {
        if (x <= t.x && t.x > left) {
            double f = (x - left) / (t.x - left);
            return {(float)(t.ybl + f * (t.ybr - t.ybl)), (float)(t.ytl + f * (t.ytr - t.ytl))};
        }
        left = t.x;
    }
    ADD_FAILURE() << "x " << x << " outside the list";
    return {0, 0};
}

// An item that records what it is handed instead of painting it, and the
// texture coordinates its plane gives at one pixel offset.
struct Probe : Twall {
    int draws = 0;
    Snap piece;
    float px = 0, py = 0;  // pixel offset (column - scr_ox, row - scr_oy) to sample
    double s = 0, t = 0;
    Probe(unsigned char fl, double top1, double top2) {
        flags = fl;
        tex = 0;
        z1 = top1;
        z2 = top2;
    }
    void draw(Tmonotone *m) override {
        draws++;
        piece = snap(*m);
        double c = PERSP_C.x * px + PERSP_C.y * py + PERSP_C.z;
        s = (PERSP_A.x * px + PERSP_A.y * py + PERSP_A.z) / c;
        t = (PERSP_B.x * px + PERSP_B.y * py + PERSP_B.z) / c;
    }
};

unsigned char frame[320 * 240];
unsigned char texels[64 * 64];

// The frame's setting: a 320 x 240 screen, the view, the screen region as the
// current region, the frame limits and the port line across the eye.
struct Scene {
    Tclip screen = {};
    Scene(double x, double y, double z, float pitch = 0, float roll = 0, float heading = 0) {
        setscreensize(320, 240);
        setviewpoint(x, y, z, pitch, roll, heading);
        std::memset(frame, 0, sizeof frame);
        draw_init(frame, 320, 240);
        for (int i = 0; i < 64 * 64; i++)
            texels[i] = (unsigned char)(1 + i % 255);
        textures[0].xsize = textures[0].ysize = 64;
        textures[0].pixels = texels;
        csegment = 1;
        makeclip(&screen);
        set_cur_clip(&screen);
        gymin = screen.ymin;
        gymax = screen.ymax;
        MIN_LX = (int)screen.xmin;
        MAX_LX = (int)screen.xmax;
        portx1 = view.x - 100 * cosz;
        porty1 = view.y - 100 * sinz;
        portdx = 200 * cosz;
        portdy = 200 * sinz;
    }
    ~Scene() {
        deltraps(screen.traps);
        textures[0].pixels = nullptr;
    }
    unsigned char px(int col, int row) const { return frame[row * 320 + col]; }
};

// A line (x1, y1) -> (x2, y2) of a sector with a flat floor at 0 and ceiling at
// 500, with the given items; probes are owned by the caller.
struct HandLine {
    Tvertex vt[2];
    Tvertex *old = verts;
    Tsector s;
    Tline l;
    std::vector<Twall *> items;
    HandLine(double x1, double y1, double x2, double y2, std::vector<Twall *> it, float floor_b = 0) : items(it) {
        vt[0] = {x1, y1};
        vt[1] = {x2, y2};
        verts = vt;
        s.floor_a = 0;
        s.floor_b = floor_b;
        s.floor_c = 0;
        s.ceil_a = s.ceil_b = 0;
        s.ceil_c = 500;
        s.floor_tex = s.ceil_tex = 0;
        l.vert1 = 0;
        l.vert2 = 1;
        l.len = (float)std::hypot(x2 - x1, y2 - y1);
        l.items = items.data();
        l.itemsnum = (long)items.size();
    }
    ~HandLine() {
        l.items = nullptr;
        verts = old;
    }
    void draw() { l.draw(&s); }
};

struct Port {
    double x1, y1, dx, dy;
};
Port port() { return {portx1, porty1, portdx, portdy}; }
void expect_port(const Port &p) {
    EXPECT_EQ(portx1, p.x1);
    EXPECT_EQ(porty1, p.y1);
    EXPECT_EQ(portdx, p.dx);
    EXPECT_EQ(portdy, p.dy);
}

// Eye 250 above the floor at the origin, looking up +y: a wall 500 ahead
// spans the screen from projectz(0) = -80 to projectz(500) = 80.
const double EYE = 250;

TEST(LineDraw, LinesThatCannotShowLeaveTheRegionAlone) {
    struct Case {
        const char *name;
        double x1, y1, x2, y2;
        bool own_port;  // take the port line from the case
        Port p;
    } cases[] = {
        {"faces away", 100, 500, -100, 500, false, {}},
        {"left of the screen", -2000, 500, -1000, 500, false, {}},
        {"both ends on the port line", -100, 500, 100, 500, true, {-100, 500, 200, 0}},
        // One end on the port line, the other right of it: skipped although
        // the line faces the eye and would show.
        {"on and right of the port line", -100, 500, 100, 100, true, {-100, 500, 200, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene sc(0, 0, EYE);
        Probe w(1, 500, 500);
        HandLine h(c.x1, c.y1, c.x2, c.y2, {&w});
        if (c.own_port) {
            portx1 = c.p.x1;
            porty1 = c.p.y1;
            portdx = c.p.dx;
            portdy = c.p.dy;
        }
        Port before = port();
        Snap region = snap(sc.screen);
        int traps = total_traps;
        h.draw();
        EXPECT_EQ(w.draws, 0);
        EXPECT_TRUE(snap(sc.screen) == region);
        EXPECT_EQ(total_traps, traps);
        expect_port(before);
        for (unsigned char p : frame)
            ASSERT_EQ(p, 0);
    }
}

TEST(LineDraw, AWallClosesItsSpanAfterFloorAndCeiling) {
    Scene sc(0, 0, EYE);
    Probe w(1, 500, 500);
    HandLine h(-100, 500, 100, 500, {&w});
    Port before = port();
    h.draw();
    expect_port(before);
    ASSERT_EQ(w.draws, 1);
    EXPECT_EQ(w.piece.xmin, -32);
    EXPECT_EQ(w.piece.xmax, 32);
    for (float x : {-31.5f, 0.0f, 20.0f}) {
        Iv iv = interval(w.piece, x);
        EXPECT_FLOAT_EQ(iv.bot, -80);
        EXPECT_FLOAT_EQ(iv.top, 80);
    }
    // Floor below the wall's foot, ceiling above its top, the wall itself
    // left to the probe (rows 120 - 80 .. 120 + 80).
    for (int col : {130, 160, 190}) {
        EXPECT_NE(sc.px(col, 239), 0);
        EXPECT_NE(sc.px(col, 201), 0);
        EXPECT_EQ(sc.px(col, 199), 0);
        EXPECT_EQ(sc.px(col, 41), 0);
        EXPECT_NE(sc.px(col, 39), 0);
        EXPECT_NE(sc.px(col, 0), 0);
    }
    EXPECT_EQ(sc.px(100, 239), 0);  // outside the span: nothing
    // The region is closed over [-32, 32] and untouched elsewhere.
    Snap r = snap(sc.screen);
    Iv in = interval(r, 0);
    EXPECT_LT(in.top, in.bot);
    EXPECT_FLOAT_EQ(interval(r, -100).top, 120);
    EXPECT_FLOAT_EQ(interval(r, 100).bot, -119);
}

TEST(LineDraw, TheWallPlaneStartsAtVert1AndRepeatsEvery512) {
    // A wall square-on at depth 512 from x -256 to 256, seen at pitch 0 and
    // tilted: the texture coordinates at the screen point of a world point on
    // the wall are its distance from vert1 and its height, in 512ths.
    struct Pose {
        float pitch, roll;
    } poses[] = {{0, 0}, {0.3f, 0}, {-0.2f, 0.25f}};
    struct Pt {
        double x, z;
    } pts[] = {{256, 0}, {-256, 512}, {0, 256}, {100, 40}};
    for (const Pose &ps : poses) {
        for (const Pt &pt : pts) {
            Scene sc(0, 0, 256, ps.pitch, ps.roll);
            Probe lo(1, 100, 100), hi(1, 500, 500);
            HandLine h(-256, 512, 256, 512, {&lo, &hi});
            float sx, sy;
            rotateyxp(projectx(pt.x, 512), scr_foc, projectz(pt.z, 512), &sx, &sy);
            lo.px = hi.px = sx;
            lo.py = hi.py = -sy;
            h.draw();
            ASSERT_EQ(lo.draws, 1);
            ASSERT_EQ(hi.draws, 1);
            EXPECT_NEAR(lo.s, (pt.x + 256) / 512, 1e-4);
            EXPECT_NEAR(lo.t, -pt.z / 512, 1e-4);
            EXPECT_DOUBLE_EQ(hi.s, lo.s);
            EXPECT_DOUBLE_EQ(hi.t, lo.t);
        }
    }
}

TEST(LineDraw, AnEndBehindTheEyeMovesOntoTheNearPlane) {
    // The line runs from behind the eye (depth -50) to depth 500; its item's
    // top falls from 260 at vert1 to 10 at vert2. At the left screen edge the
    // ray meets the line at (-60, 60), a fifth of the way, where the top is
    // 210: projected at depth 60 that is (210 - 250) * 160 / 60.
    Scene sc(0, 0, EYE);
    Probe w(1, 260, 10);
    HandLine h(-100, -50, 100, 500, {&w});
    Port before = port();
    h.draw();
    expect_port(before);
    ASSERT_EQ(w.draws, 1);
    EXPECT_EQ(w.piece.xmin, -160);
    EXPECT_FLOAT_EQ(w.piece.xmax, 32);
    EXPECT_NEAR(interval(w.piece, -160).top, (210 - 250) * 160.0 / 60, 0.05);
    EXPECT_NEAR(interval(w.piece, 32).top, (10 - 250) * 160.0 / 500, 0.01);
    Snap r = snap(sc.screen);
    Iv in = interval(r, -100);
    EXPECT_LT(in.top, in.bot);
}

TEST(LineDraw, ABandBesideTheEyeAtTheNearPlaneTakesTheRegionLeftOfIt) {
    // The line passes 0.01 to the left of the eye's forward axis where it
    // crosses the near plane; its wall spans the eye's level there, so the
    // wall also covers everything left of the span.
    Scene sc(0, 0, EYE);
    Probe w(1, 500, 500);
    HandLine h(-1.02, -10, 0.98, 10, {&w});
    h.draw();
    ASSERT_EQ(w.draws, 1);
    EXPECT_EQ(w.piece.xmin, -160);
    EXPECT_FLOAT_EQ(interval(w.piece, -100).top, 120);
    EXPECT_FLOAT_EQ(interval(w.piece, -100).bot, -119);
    EXPECT_NEAR(sc.screen.xmin, -16, 0.01);
    Snap r = snap(sc.screen);
    EXPECT_FLOAT_EQ(interval(r, 100).top, 120);
    Iv in = interval(r, 0);
    EXPECT_LT(in.top, in.bot);
}

TEST(LineDraw, ALineThroughTheEyeGivesTheItemAtEyeHeightTheWholeRegion) {
    // Both ends within 0.1 of the eye's depth, the eye between them: the item
    // at the eye's height gets the whole region; a drawn one closes it, an
    // open one leaves everything as it was.
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "open" : "drawn");
        Scene sc(0, 0, EYE);
        Probe lo(1, 100, 100), mid(open ? 0 : 2, 400, 400), hi(1, 500, 500);
        HandLine h(-50, 0.05, 50, 0.05, {&lo, &mid, &hi});
        Port before = port();
        Snap region = snap(sc.screen);
        h.draw();
        expect_port(before);
        EXPECT_EQ(lo.draws, 0);
        EXPECT_EQ(hi.draws, 0);
        if (open) {
            EXPECT_EQ(mid.draws, 0);
            EXPECT_TRUE(snap(sc.screen) == region);
            continue;
        }
        ASSERT_EQ(mid.draws, 1);
        EXPECT_EQ(mid.piece.xmin, sc.screen.xmin);
        EXPECT_EQ(mid.piece.xmax, sc.screen.xmax);
        for (float x : {-159.0f, 0.0f, 158.0f}) {
            EXPECT_FLOAT_EQ(interval(mid.piece, x).top, gymax);
            EXPECT_FLOAT_EQ(interval(mid.piece, x).bot, gymin);
        }
        Snap r = snap(sc.screen);
        ASSERT_EQ(r.traps.size(), 1u);
        EXPECT_EQ(r.traps[0].topseg, 0);
        EXPECT_EQ(r.traps[0].botseg, 0);
        EXPECT_LT(r.traps[0].ytl, r.traps[0].ybl);
    }
}

TEST(LineDraw, OnlyTheUppermostOpenBandStaysOpen) {
    // Items from the floor up; a sloped open band shows what is behind it.
    struct Case {
        const char *name;
        std::vector<unsigned char> flags;
        std::vector<double> top1, top2;
        double open_lo1, open_lo2, open_hi1, open_hi2;  // band left open
        int drawn;
    } cases[] = {
        {"wall, opening, wall", {1, 0, 1}, {100, 400, 500}, {100, 300, 500}, 100, 100, 400, 300, 2},
        {"two openings", {0, 1, 0, 1}, {150, 250, 450, 500}, {150, 250, 450, 500}, 250, 250, 450, 450, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene sc(0, 0, EYE);
        std::vector<Probe> probes;
        probes.reserve(c.flags.size());
        std::vector<Twall *> items;
        for (size_t i = 0; i < c.flags.size(); i++) {
            probes.emplace_back(c.flags[i], c.top1[i], c.top2[i]);
            items.push_back(&probes.back());
        }
        HandLine h(-100, 500, 100, 500, items);
        Port before = port();
        h.draw();
        expect_port(before);
        int drawn = 0;
        for (size_t i = 0; i < probes.size(); i++) {
            EXPECT_EQ(probes[i].draws, c.flags[i] ? 1 : 0) << "item " << i;
            drawn += probes[i].draws;
        }
        EXPECT_EQ(drawn, c.drawn);
        // Floor and ceiling were drawn in front of the line.
        EXPECT_NE(sc.px(160, 239), 0);
        EXPECT_NE(sc.px(160, 0), 0);
        // Over the span the region is exactly the open band; beside it the
        // screen as it was.
        Snap r = snap(sc.screen);
        for (float x : {-31.5f, -10.0f, 0.0f, 25.0f, 31.5f}) {
            double f = (x + 32) / 64;
            Iv iv = interval(r, x);
            EXPECT_NEAR(iv.bot, (c.open_lo1 + f * (c.open_lo2 - c.open_lo1) - EYE) * 0.32, 1e-3);
            EXPECT_NEAR(iv.top, (c.open_hi1 + f * (c.open_hi2 - c.open_hi1) - EYE) * 0.32, 1e-3);
        }
        EXPECT_FLOAT_EQ(interval(r, -100).top, 120);
        EXPECT_FLOAT_EQ(interval(r, 100).bot, -119);
    }
}

}  // namespace
