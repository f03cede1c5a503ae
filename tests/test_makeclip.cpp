// The screen region: the screen rectangle carried back through pitch and
// roll into the heading frame's projection, as a trapezoid list.
#include "clip/tclip.h"
#include "map/tmap.h"
#include "render/geom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

struct Corners {
    float x[4], y[4];
};

// The screen corners in the heading frame's projection, clockwise from top
// left. At level view they are the outermost pixels; tilted, the rasterizer
// gives each edge's pixels to one side only, and the region reaches one unit
// further right and down, onto the screen's edges.
Corners corners() {
    Corners c;
    bool level = sinx == 0 && siny == 0;
    int right = scr_dx - scr_ox - (level ? 1 : 0), bottom = scr_oy - scr_dy + (level ? 1 : 0);
    const int cx[4] = {-scr_ox, right, right, -scr_ox};
    const int cy[4] = {scr_oy, scr_oy, bottom, bottom};
    for (int k = 0; k < 4; k++)
        rotatexyp(cx[k], scr_foc, cy[k], &c.x[k], &c.y[k]);
    return c;
}

std::vector<Ttrap *> list(const Tclip &c) {
    std::vector<Ttrap *> v;
    for (Ttrap *t = c.traps; t; t = t->next)
        v.push_back(t);
    return v;
}

class MakeclipTest : public ::testing::Test {
protected:
    int start_traps = 0;
    Tclip c = {};
    void SetUp() override {
        start_traps = total_traps;
        setscreensize(320, 240);
    }
    void build(float pitch, float roll) {
        deltraps(c.traps);
        setviewpoint(0, 0, 0, pitch, roll, 0);
        csegment = 1;
        makeclip(&c);
    }
    void TearDown() override {
        deltraps(c.traps);
        EXPECT_EQ(total_traps, start_traps);
    }
};

TEST_F(MakeclipTest, LevelViewIsTheScreenRectangle) {
    Ttrap sentinel(0, 0, 0, 0, 0, 0, 0, nullptr);
    Ttrap *p = &sentinel;
    c.beg = c.end = c.mid_last = p;
    c.beg_link = &p;
    build(0, 0);
    EXPECT_EQ(c.xmin, -160);
    EXPECT_EQ(c.xmax, 159);
    EXPECT_EQ(c.ymin, -119);
    EXPECT_EQ(c.ymax, 120);
    ASSERT_EQ(list(c).size(), 1u);
    Ttrap *t = c.traps;
    EXPECT_EQ(t->x, 159);
    EXPECT_EQ(t->ytl, 120);
    EXPECT_EQ(t->ytr, 120);
    EXPECT_EQ(t->ybl, -119);
    EXPECT_EQ(t->ybr, -119);
    EXPECT_EQ(t->topseg, 1);
    EXPECT_EQ(t->botseg, 2);
    EXPECT_EQ(csegment, 5);
    // The opening state is not the screen clip's business.
    EXPECT_EQ(c.beg, p);
    EXPECT_EQ(c.end, p);
    EXPECT_EQ(c.mid_last, p);
    EXPECT_EQ(c.beg_link, &p);
}

TEST_F(MakeclipTest, RollTurnsTheRectangle) {
    build(0, 0.3f);
    Corners k = corners();
    std::vector<Ttrap *> v = list(c);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(csegment, 7);
    EXPECT_EQ(c.xmin, k.x[3]);  // the bottom left corner leads
    float xs[4] = {k.x[0], k.x[1], k.x[2], k.x[3]};
    std::sort(xs, xs + 4);
    EXPECT_EQ(v[0]->x, xs[1]);  // the middle runs between the inner corners
    EXPECT_EQ(v[1]->x, xs[2]);
    EXPECT_EQ(v[2]->x, c.xmax);
    // A new number for each edge as its chain turns a corner: the upper
    // chain first, at the top left corner, then the lower one.
    EXPECT_EQ(v[0]->topseg, 1);
    EXPECT_EQ(v[0]->botseg, 2);
    EXPECT_EQ(v[1]->topseg, 3);
    EXPECT_EQ(v[1]->botseg, 2);
    EXPECT_EQ(v[2]->topseg, 3);
    EXPECT_EQ(v[2]->botseg, 4);
    // The left end is a point: the corner itself.
    EXPECT_EQ(v[0]->ytl, k.y[3]);
    EXPECT_EQ(v[0]->ybl, k.y[3]);
}

TEST_F(MakeclipTest, PitchSlantsTheSides) {
    struct Case {
        float pitch;
        int lead;       // the leftmost corner
        bool flat_top;  // the edge that keeps its number: top (1) or bottom (2)
    } cases[] = {{0.3f, 3, false}, {-0.3f, 0, true}};
    for (const Case &cs : cases) {
        build(cs.pitch, 0);
        Corners k = corners();
        std::vector<Ttrap *> v = list(c);
        ASSERT_EQ(v.size(), 3u) << cs.pitch;
        EXPECT_EQ(csegment, 7) << cs.pitch;
        EXPECT_EQ(c.xmin, k.x[cs.lead]) << cs.pitch;
        EXPECT_LT(k.x[cs.lead], k.x[3 - cs.lead]) << cs.pitch;
        for (Ttrap *t : v) {
            if (cs.flat_top) {
                EXPECT_EQ(t->topseg, 1) << cs.pitch;
            } else {
                EXPECT_EQ(t->botseg, 2) << cs.pitch;
            }
        }
        // Symmetric about the centre line.
        EXPECT_NEAR(c.xmin, -c.xmax, 1e-3) << cs.pitch;
    }
}

// For any pitch and roll the view allows, the list covers exactly the
// quadrilateral of the carried-back corners, and every covered point turns
// forward onto the screen.
TEST_F(MakeclipTest, CoversTheCarriedBackScreen) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pitch(-0.6f, 0.6f), roll(-3.1f, 3.1f), frac(0.001f, 0.999f);
    for (int round = 0; round < 300; round++) {
        float p = round == 0 ? 0 : pitch(rng), r = round < 2 ? 1.5707964f : roll(rng);
        build(p, r);
        Corners k = corners();
        EXPECT_EQ(c.xmin, *std::min_element(k.x, k.x + 4));
        EXPECT_EQ(c.xmax, *std::max_element(k.x, k.x + 4));
        EXPECT_EQ(c.ymin, *std::min_element(k.y, k.y + 4));
        EXPECT_EQ(c.ymax, *std::max_element(k.y, k.y + 4));
        std::vector<Ttrap *> v = list(c);
        ASSERT_FALSE(v.empty());
        ASSERT_LE(v.size(), 3u);
        EXPECT_EQ(v.back()->x, c.xmax);
        // Neighbours differ in at least one edge, and an edge that goes on
        // through a joint stays one straight line.
        double l = c.xmin;
        for (size_t i = 0; i + 1 < v.size(); i++) {
            Ttrap *a = v[i], *b = v[i + 1];
            EXPECT_FALSE(a->topseg == b->topseg && a->botseg == b->botseg);
            EXPECT_LT(l, a->x);
            double w = a->x - l, wn = b->x - a->x;
            if (a->topseg == b->topseg) {
                EXPECT_NEAR(a->ytr + (a->ytr - a->ytl) * wn / w, b->ytr, 1e-2);
            }
            if (a->botseg == b->botseg) {
                EXPECT_NEAR(a->ybr + (a->ybr - a->ybl) * wn / w, b->ybr, 1e-2);
            }
            l = a->x;
        }

        for (int s = 0; s < 40; s++) {
            double x = c.xmin + (c.xmax - c.xmin) * frac(rng);
            // The quadrilateral's extent at x, from its four edges.
            double lo = 1e9, hi = -1e9;
            for (int e = 0; e < 4; e++) {
                double ax = k.x[e], ay = k.y[e], bx = k.x[(e + 1) & 3], by = k.y[(e + 1) & 3];
                if ((x - ax) * (x - bx) > 0 || ax == bx)
                    continue;
                double yy = ay + (by - ay) * (x - ax) / (bx - ax);
                lo = std::min(lo, yy);
                hi = std::max(hi, yy);
            }
            // The list's interval at x.
            double l = c.xmin, top = 0, bot = 0;
            bool found = false;
            for (Ttrap *t : v) {
                if (x >= l && x <= t->x && t->x > l) {
                    double f = (x - l) / (t->x - l);
                    top = t->ytl + (t->ytr - t->ytl) * f;
                    bot = t->ybl + (t->ybr - t->ybl) * f;
                    found = true;
                    break;
                }
                l = t->x;
            }
            ASSERT_TRUE(found) << "gap at x " << x;
            EXPECT_NEAR(top, hi, 1e-2) << "pitch " << p << " roll " << r << " x " << x;
            EXPECT_NEAR(bot, lo, 1e-2) << "pitch " << p << " roll " << r << " x " << x;

            // Turned forward, the points just inside land on the screen.
            bool level = p == 0 && r == 0;
            for (double yy : {bot + 0.01, (top + bot) / 2, top - 0.01}) {
                float sx, sy;
                rotateyxp(x, scr_foc, yy, &sx, &sy);
                EXPECT_GE(sx, -scr_ox - 0.01f);
                EXPECT_LE(sx, (level ? scr_ox - 1 : scr_dx - scr_ox) + 0.01f);
                EXPECT_GE(sy, (level ? 1 - scr_oy : scr_oy - scr_dy) - 0.01f);
                EXPECT_LE(sy, scr_oy + 0.01f);
            }
        }
    }
}

// The screen region exists while every corner, turned back, stays in front
// of the eye. At 320 x 240 that holds at every roll up to a pitch of about
// 0.668; at roll 0 much further; a frame of another shape has its own limit.
TEST(ScreenInFront, HoldsUpToThePitchLimit) {
    setscreensize(320, 240);
    double limit = screen_pitch_limit();
    EXPECT_NEAR(limit, 0.6685, 1e-3);
    bool beyond_fails = false;
    for (int i = 0; i < 64; i++) {
        float roll = (float)(i * M_PI / 32);
        for (double s : {1.0, -1.0}) {
            setviewpoint(0, 0, 0, (float)(s * (limit - 1e-4)), roll, 0);
            EXPECT_TRUE(screen_in_front()) << "pitch " << s * limit << " roll " << roll;
            setviewpoint(0, 0, 0, (float)(s * (limit + 1e-3)), roll, 0);
            beyond_fails |= !screen_in_front();
        }
    }
    EXPECT_TRUE(beyond_fails);
    setviewpoint(0, 0, 0, 0.9f, 0, 0);
    EXPECT_TRUE(screen_in_front());
    setviewpoint(0, 0, 0, 0.95f, 0, 0);
    EXPECT_FALSE(screen_in_front());
    setscreensize(640, 240);
    EXPECT_GT(screen_pitch_limit(), limit + 0.05);
    setscreensize(320, 240);
}

}  // namespace
