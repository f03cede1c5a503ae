// The sector grid behind the collision test must give exactly what a scan over
// every sector gives: the same blocked answer, height, floor and ceiling, the
// same cluster and sector, the same blocking lines in the same order.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "levelkit.h"
#include "map/map.h"
#include "player/collide.h"
#include "player/player.h"
#include "render/geom.h"

namespace {

// Rooms of varied size, floors and ceilings in a grid, every row a cluster,
// joined wall to wall, with a pillar in every third room, and a long hall
// along the top that lands in many cells; it comes first in map order, so the
// test also sees whether such sectors are visited in order.
KitLevel varied_grid(int n) {
    KitLevel k;
    k.add_sector(0, kit_box(0, n * 500.0, n * 500.0, n * 500.0 + 400), 0, 700);
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            double x = c * 500.0, y = r * 500.0;
            double floor = ((r * 5 + c * 3) % 7) * 30.0;
            int s = k.add_sector(r, kit_box(x, y, x + 500, y + 500), floor, floor + 300 + (c % 4) * 60);
            if ((r + c) % 3 == 0)
                k.add_pillar(r, s, kit_box(x + 200, y + 200, x + 300, y + 300));
        }
    k.link();
    k.startx = k.starty = 250;
    return k;
}

struct Outcome {
    bool blocked;
    double z, height, zfloor, zceiling;
    Tcluster *cluster;
    Tsector *sector;
    long clinenum;
    Tline *clines[CLINES_MAX];
    double clinedist[CLINES_MAX];
};

Outcome test_point(double x, double y, double eye, double h, bool indexed) {
    collision_index = indexed;
    view.z = eye;
    height = h;
    cur_sector = nullptr;
    Outcome o{};
    o.z = eye;
    o.blocked = map->collision(x, y, &o.z);
    o.height = height;
    o.zfloor = zfloor;
    o.zceiling = zceiling;
    o.cluster = cur_cluster;
    o.sector = cur_sector;
    o.clinenum = clinenum;
    for (long i = 0; i < clinenum && i < CLINES_MAX; i++) {
        o.clines[i] = clines[i];
        o.clinedist[i] = clinedist[i];
    }
    return o;
}

TEST(CollisionIndex, SameResultsAsTheFullScanOnRandomPoints) {
    ASSERT_TRUE(varied_grid(30).load());
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> px(-300, 30 * 500 + 300), pz(-50, 900);
    // Eyes near lines matter most: snap half the points close to a grid line.
    std::uniform_real_distribution<double> near(-120, 120);
    int blocked = 0, found = 0, lines = 0;
    for (int i = 0; i < 20000; i++) {
        double x = px(rng), y = px(rng);
        if (i % 2)
            x = std::round(x / 500) * 500 + near(rng);
        double eye = pz(rng), h = i % 3 ? 250 : 150;
        // The eye the facing test looks from: somewhere near the point.
        view.x = x + near(rng);
        view.y = y + near(rng);
        Outcome a = test_point(x, y, eye, h, true);
        Outcome b = test_point(x, y, eye, h, false);
        ASSERT_EQ(a.blocked, b.blocked) << i;
        ASSERT_EQ(a.z, b.z) << i;
        ASSERT_EQ(a.height, b.height) << i;
        ASSERT_EQ(a.zfloor, b.zfloor) << i;
        ASSERT_EQ(a.zceiling, b.zceiling) << i;
        ASSERT_EQ(a.cluster, b.cluster) << i;
        ASSERT_EQ(a.sector, b.sector) << i;
        ASSERT_EQ(a.clinenum, b.clinenum) << i;
        for (long j = 0; j < a.clinenum && j < CLINES_MAX; j++) {
            ASSERT_EQ(a.clines[j], b.clines[j]) << i;
            ASSERT_EQ(a.clinedist[j], b.clinedist[j]) << i;
        }
        blocked += a.blocked;
        found += a.cluster != nullptr;
        lines += a.clinenum > 0;
    }
    collision_index = true;
    // The sample reaches every kind of outcome, or it proves little.
    EXPECT_GT(blocked, 1000);
    EXPECT_GT(found, 5000);
    EXPECT_GT(lines, 1000);
    map_done();
}

TEST(CollisionIndex, FollowsANewlyLoadedLevel) {
    // Two levels with the same shape in different places: a grid kept from
    // the first would miss every sector of the second.
    for (double at : {0.0, 100000.0}) {
        KitLevel k;
        k.add_sector(0, kit_box(at, at, at + 1000, at + 1000), 0, 400);
        k.startx = k.starty = at + 500;
        ASSERT_TRUE(k.load());
        view = {at + 500, at + 500, 250};
        height = 250;
        double z = 250;
        EXPECT_FALSE(map->collision(at + 500, at + 500, &z)) << at;
        EXPECT_EQ(cur_cluster, &map->clusters[0]) << at;
    }
    map_done();
}

}  // namespace
