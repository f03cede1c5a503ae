// Movement and collision on small fixture levels: walls stop the eye 100 in
// front of them, slides keep the motion along them, steps are climbed up to
// the climb height, openings let the body through, low ceilings crouch it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "levelkit.h"
#include "map/map.h"
#include "player/collide.h"
#include "player/player.h"
#include "render/geom.h"

namespace {

// The eye placed exactly, standing, before a move.
void put(double x, double y, double z, double h = 250) {
    setviewpoint(x, y, z, 0, 0, 0);
    height = h;
}

Tsector *sector(int c, int s) { return &map->clusters[c].sectors[s]; }

// Squared distance from (x, y) to the segment of line l.
double seg_dist2(const Tline *l, double x, double y) {
    const Tvertex &p = verts[l->vert1], &q = verts[l->vert2];
    double dx = q.x - p.x, dy = q.y - p.y;
    double t = ((x - p.x) * dx + (y - p.y) * dy) / (dx * dx + dy * dy);
    t = std::min(1.0, std::max(0.0, t));
    double ex = p.x + t * dx - x, ey = p.y + t * dy - y;
    return ex * ex + ey * ey;
}

class Collide : public ::testing::Test {
protected:
    void TearDown() override { map_done(); }
};

TEST_F(Collide, FreeMoveKeepsTheEyeBetweenFloorPlusHeightAndCeilingMinus50) {
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 2000, 2000), 0, 512);
    ASSERT_TRUE(k.load());
    struct {
        double dz, z;
    } cases[] = {{0, 250}, {-100, 250}, {100, 350}, {300, 462}};
    for (auto c : cases) {
        put(1000, 1000, 250);
        EXPECT_TRUE(map->move(120, -75, c.dz, 0.25f, 0.5f, 1.5f)) << c.dz;
        EXPECT_DOUBLE_EQ(view.x, 1120);
        EXPECT_DOUBLE_EQ(view.y, 925);
        EXPECT_DOUBLE_EQ(view.z, c.z) << c.dz;
        EXPECT_EQ(viewa.x, 0.25f);
        EXPECT_EQ(viewa.z, 1.5f);
        EXPECT_EQ(cur_cluster, &map->clusters[0]);
        EXPECT_EQ(cur_sector, sector(0, 0));
        EXPECT_EQ(zfloor, 0);
        EXPECT_EQ(zceiling, 512);
    }
}

// A room with a 45-degree wall from (2000, 1000) to (1000, 2000) besides the
// axis-aligned ones.
KitLevel slanted_room() {
    KitLevel k;
    k.add_sector(0, {{0, 0}, {2000, 0}, {2000, 1000}, {1000, 2000}, {0, 2000}}, 0, 512);
    return k;
}

TEST_F(Collide, WalkingIntoAWallStopsExactly100InFrontAndKeepsTheMotionAlongIt) {
    KitLevel k = slanted_room();
    ASSERT_TRUE(k.load());
    const double r2 = std::sqrt(2.0);
    struct Case {
        double x, y, dx, dy;  // start and move
        double ex, ey;        // where the eye ends
    } cases[] = {
        // Straight into the wall y = 2000, and diagonally into it.
        {500, 1800, 0, 150, 500, 1900},
        {500, 1800, 120, 150, 620, 1900},
        {500, 1800, -120, 180, 380, 1900},
        // Into the slanted wall x + y = 3000: along it the motion survives.
        {1200, 1200, 300, 300, 1500 - 100 / r2, 1500 - 100 / r2},
        {1200, 1200, 400, 100, 1650 - 100 / r2, 1350 - 100 / r2},
        // Starting within 100 of the wall, a sideways move is pushed out to 100.
        {500, 1950, 100, 10, 600, 1900},
    };
    for (const Case &c : cases) {
        put(c.x, c.y, 250);
        EXPECT_TRUE(map->move(c.dx, c.dy, 0, 0, 0, 0)) << c.x << "," << c.y;
        // Line lengths are stored as floats: a slanted wall's normal is unit
        // only to about 1e-7.
        EXPECT_NEAR(view.x, c.ex, 1e-4) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
        EXPECT_NEAR(view.y, c.ey, 1e-4) << c.x << "," << c.y << " by " << c.dx << "," << c.dy;
        EXPECT_EQ(view.z, 250);
    }
}

TEST_F(Collide, ASlideAgainstTheMotionIsRefusedAndFourFailedSlidesFallBack) {
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 2000, 2000), 0, 512);
    ASSERT_TRUE(k.load());
    // 50 from the wall, stepping towards it: pushing out to 100 would take the
    // eye backwards, so nothing resolves and the old position is kept.
    put(500, 1950, 250);
    EXPECT_FALSE(map->move(0, 10, 30, 0, 0, 0));
    EXPECT_EQ(view.x, 500);
    EXPECT_EQ(view.y, 1950);
    EXPECT_EQ(view.z, 280);  // still blocked there, so not clamped
}

TEST_F(Collide, FallbackAfterFourSlidesKeepsTheOldPlaceWithItsHeightClamped) {
    // A corridor 150 wide: sliding off one wall puts the eye within 100 of the
    // other, every time.
    KitLevel k;
    k.add_sector(0, {{-1000, -1000}, {1000, -1000}, {1000, 0}, {150, 0}, {150, 1000}, {0, 1000}, {0, 0}, {-1000, 0}}, 0,
                 512);
    ASSERT_TRUE(k.load());
    put(75, -200, 250);
    EXPECT_FALSE(map->move(0, 300, -100, 0, 0, 0));
    EXPECT_EQ(view.x, 75);
    EXPECT_EQ(view.y, -200);
    EXPECT_EQ(view.z, 250);  // 150 asked for; the free old place lifts it
    EXPECT_EQ(cur_sector, sector(0, 0));
    EXPECT_NE(cur_cluster, nullptr);
}

// Sector 0 is the room the eye stands in; sector 1 lies beyond x = 1000,
// joined by an opening in the line between them.
KitLevel two_rooms(double floor1, double ceil1) {
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 1000, 1000), 0, 512);
    k.add_sector(0, kit_box(1000, 0, 2000, 1000), floor1, ceil1);
    k.link();
    return k;
}

TEST_F(Collide, StepsUpTo170AreClimbedAndOpeningsLetTheBodyThrough) {
    struct Case {
        double floor1, ceil1, dz;
        bool through;
        double z;  // eye height after the move
    } cases[] = {
        {170, 1000, 0, true, 420},      // solid band up to 170 = 250 - climb height
        {171, 1000, 0, false, 250},     // one higher blocks
        {0, 260, 0, true, 210},         // opening top 10 above the eye; crouches to fit
        {0, 259, 0, false, 250},        // the solid band above it reaches the body
        {-300, 1000, 0, true, 250},     // a step down
        {-300, 1000, -200, true, 250},  // within 100 of the edge the upper floor holds
    };
    for (const Case &c : cases) {
        KitLevel k = two_rooms(c.floor1, c.ceil1);
        ASSERT_TRUE(k.load());
        put(500, 500, 250);
        EXPECT_TRUE(map->move(550, 0, c.dz, 0, 0, 0));
        EXPECT_DOUBLE_EQ(view.x, c.through ? 1050 : 900) << c.floor1 << " " << c.ceil1;
        EXPECT_DOUBLE_EQ(view.z, c.z) << c.floor1 << " " << c.ceil1;
        EXPECT_EQ(cur_sector, sector(0, c.through ? 1 : 0));
        map_done();
    }
}

TEST_F(Collide, ClimbHeightShrinksWithACrouchedHeight) {
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 1000, 1000), 0, 512);
    ASSERT_TRUE(k.load());
    struct {
        double height;
        long climb;
    } cases[] = {{250, 80}, {150, 80}, {140, 80}, {130, 70}, {100.7, 40}};
    for (auto c : cases) {
        put(500, 500, 400, c.height);
        map->move(0, 0, 0, 0, 0, 0);
        EXPECT_EQ(climb_height, c.climb) << c.height;
    }
}

TEST_F(Collide, LowCeilingsCrouchTheEyeOrBlockIt) {
    struct Case {
        double ceil;
        bool ok;
        double height, z;
    } cases[] = {{512, true, 250, 256}, {200, true, 150, 150}, {130, true, 80, 80}, {120, false, 70, 60}};
    for (const Case &c : cases) {
        KitLevel k;
        k.add_sector(0, kit_box(0, 0, 1000, 1000), 0, c.ceil);
        ASSERT_TRUE(k.load());
        put(500, 500, c.ceil / 2);
        EXPECT_EQ(map->move(10, 0, 0, 0, 0, 0), c.ok) << c.ceil;
        EXPECT_DOUBLE_EQ(height, c.height) << c.ceil;
        EXPECT_DOUBLE_EQ(view.x, c.ok ? 510 : 500) << c.ceil;
        EXPECT_DOUBLE_EQ(view.z, c.z) << c.ceil;
        map_done();
    }
}

TEST_F(Collide, LinesSeenFromBehindNeverBlock) {
    // Two unjoined rooms side by side: each has a solid wall on x = 1000,
    // facing into its own room.
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 1000, 1000), 0, 512);
    k.add_sector(0, kit_box(1000, 0, 2000, 1000), 0, 512);
    ASSERT_TRUE(k.load());
    put(950, 500, 250);
    clinenum = 0;
    EXPECT_EQ(sector(0, 1)->collision(960, 500, 250), 1);  // near, seen from behind
    EXPECT_EQ(clinenum, 0);
    EXPECT_EQ(sector(0, 0)->collision(960, 500, 250), 3);
    EXPECT_EQ(clinenum, 1);
    // Out of the sector's height range: not tested at all.
    clinenum = 0;
    EXPECT_EQ(sector(0, 0)->collision(960, 500, 600), 0);
    EXPECT_EQ(clinenum, 0);
}

TEST_F(Collide, ALineIsNearUpToJustShortOf100) {
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 2000, 2000), 0, 512);
    ASSERT_TRUE(k.load());
    // Squared distances from the wall y = 2000 around 10000 - 0.01.
    struct {
        double d2;
        int result;
    } cases[] = {{10000, 0}, {9999.995, 0}, {9999.985, 3}, {9000, 3}};
    for (auto c : cases) {
        double y = 2000 - std::sqrt(c.d2);
        put(1000, y, 250);
        clinenum = 0;
        EXPECT_EQ(sector(0, 0)->collision(1000, y, 250), c.result) << c.d2;
        EXPECT_EQ(clinenum, c.result ? 1 : 0) << c.d2;
    }
}

TEST_F(Collide, ThePointInSectorTestCountsPointsOnLinesAsInside) {
    KitLevel k;
    k.add_sector(0, {{0, 0}, {1000, 0}, {1000, 1000}, {500, 1500}, {0, 1000}}, 0, 512);
    k.add_pillar(0, 0, kit_box(400, 400, 600, 600));
    ASSERT_TRUE(k.load());
    Tsector *s = sector(0, 0);
    struct {
        double x, y;
        bool in;
    } cases[] = {
        {100, 100, true},       {0, 500, true},    {1000, 500, true}, {500, 0, true},     {0, 0, true},
        {1000, 1000, true},     {750, 1250, true}, {250, 1250, true}, {750, 1251, false}, {-0.001, 500, false},
        {1000.001, 500, false}, {500, 500, false}, {400, 500, true},  {600, 500, true},   {300, 500, true},
    };
    for (auto c : cases)
        EXPECT_EQ(s->inside(c.x, c.y), c.in) << c.x << "," << c.y;
    // The 3-D test adds the floor and ceiling, both ends included.
    EXPECT_TRUE(s->inside(100, 100, 0));
    EXPECT_TRUE(s->inside(100, 100, 512));
    EXPECT_FALSE(s->inside(100, 100, -0.5));
    EXPECT_FALSE(s->inside(100, 100, 512.5));
    EXPECT_FALSE(s->inside(500, 500, 100));
}

TEST_F(Collide, OrderingSlidesAlongALineThatHidesTheOthersFirstElseTheNearest) {
    // Inner corner of a room: each wall's far end lies in front of the other,
    // so the nearer goes first. A line with every other line behind it goes
    // first however far it is; of two such, the first found.
    KitLevel k;
    k.add_sector(0, {{0, 0}, {2000, 0}, {2000, 1000}, {1000, 1000}, {1000, 2000}, {0, 2000}}, 0, 512);
    ASSERT_TRUE(k.load());
    Tsector *s = sector(0, 0);
    auto line = [&](double x1, double y1, double x2, double y2) -> Tline * {
        for (long i = 0; i < s->linesnum; i++) {
            Tline *l = &s->lines[i];
            const Tvertex &p = verts[l->vert1], &q = verts[l->vert2];
            if ((p.x == x1 && p.y == y1 && q.x == x2 && q.y == y2) ||
                (p.x == x2 && p.y == y2 && q.x == x1 && q.y == y1))
                return l;
        }
        return nullptr;
    };
    Tline *top = line(0, 2000, 1000, 2000), *left = line(0, 0, 0, 2000);
    Tline *step_v = line(1000, 1000, 1000, 2000), *step_h = line(1000, 1000, 2000, 1000);
    ASSERT_TRUE(top && left && step_v && step_h);

    EXPECT_TRUE(top->before(left));
    EXPECT_TRUE(left->before(top));
    EXPECT_FALSE(step_v->before(step_h));
    EXPECT_FALSE(step_h->before(step_v));
    EXPECT_TRUE(top->before(step_h));
    EXPECT_FALSE(step_h->before(top));

    struct Case {
        Tline *l0, *l1;
        double d0, d1;
        Tline *first;
    } cases[] = {
        {top, left, 900, 400, left},                                      // inner corner: nearer first
        {left, top, 400, 900, left},         {top, left, 500, 500, top},  // a tie keeps the first
        {top, step_h, 100, 5000, step_h},                                 // only step_h has the other behind it
        {step_h, step_v, 5000, 100, step_h},                              // both do: the first, though farther
        {step_v, step_h, 5000, 100, step_v},
    };
    for (const Case &c : cases) {
        clines[0] = c.l0;
        clines[1] = c.l1;
        clinedist[0] = c.d0;
        clinedist[1] = c.d1;
        clinenum = 2;
        order_clines();
        EXPECT_EQ(clines[0], c.first);
        EXPECT_EQ(clinedist[0], c.first == c.l0 ? c.d0 : c.d1);
        EXPECT_EQ(clines[1], c.first == c.l0 ? c.l1 : c.l0);
    }

    // Walking into the inner corner ends 100 from both walls.
    put(300, 1700, 250);
    EXPECT_TRUE(map->move(-250, 260, 0, 0, 0, 0));
    EXPECT_NEAR(view.x, 100, 1e-9);
    EXPECT_NEAR(view.y, 1900, 1e-9);
}

TEST_F(Collide, MoreThanTenBlockingLinesKeepTheNearestTen) {
    // A small many-sided room: every wall is within 100 of its centre.
    KitLevel k;
    std::vector<std::pair<double, double>> pts;
    const int n = 36;
    for (int i = 0; i < n; i++) {
        double r = 70 + (i * 7) % 25;
        double a = -2 * M_PI * i / n;
        pts.push_back({1000 + r * std::cos(a), 1000 + r * std::sin(a)});
    }
    k.add_sector(0, pts, 0, 512);
    ASSERT_TRUE(k.load());
    Tsector *s = sector(0, 0);
    put(1000, 1000, 250);
    clinenum = 0;
    EXPECT_EQ(s->collision(1000, 1000, 250), 3);
    ASSERT_EQ(clinenum, 10);

    std::vector<double> all;
    for (long i = 0; i < s->linesnum; i++)
        all.push_back(seg_dist2(&s->lines[i], 1000, 1000));
    std::sort(all.begin(), all.end());
    std::vector<double> kept(clinedist, clinedist + 10);
    std::sort(kept.begin(), kept.end());
    for (int i = 0; i < 10; i++) {
        EXPECT_NEAR(kept[i], all[i], 1e-6);
        EXPECT_NEAR(seg_dist2(clines[i], 1000, 1000), clinedist[i], 1e-6);
    }

    // A whole move there stays safe and resolves nothing.
    EXPECT_FALSE(map->move(5, 5, 0, 0, 0, 0));
    EXPECT_EQ(view.x, 1000);
    EXPECT_EQ(view.y, 1000);
}

TEST_F(Collide, AMoveOutOfEverySectorFallsBackAndAnEmptyMapFindsNothing) {
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 1000, 1000), 0, 512);
    ASSERT_TRUE(k.load());
    // Eye already outside: nothing is found anywhere.
    put(5000, 5000, 250);
    EXPECT_FALSE(map->move(10, 0, 0, 0, 0, 0));
    EXPECT_EQ(cur_cluster, nullptr);
    EXPECT_EQ(view.x, 5000);
    EXPECT_EQ(zfloor, -10000);
    EXPECT_EQ(zceiling, 10000);

    ASSERT_TRUE(map_init(nullptr));
    put(0, 0, 0);
    EXPECT_FALSE(map->move(10, 10, 0, 0, 0, 0));
    EXPECT_EQ(cur_cluster, nullptr);
}

}  // namespace
