// Random poses on the default level and on a large generated level: every
// frame stays inside its buffer, gives back every trapezoid it took, and never
// lets a NaN reach a pixel address (the sanitizer build turns that into a
// failure); at 320 x 240 and at the large frames, widescreen up to 3840 x 2160.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "clip/ttrap.h"
#include "levelkit.h"
#include "map/map.h"
#include "render/draw.h"
#include "render/geom.h"

namespace {

enum { W = 320, H = 240, GUARD = 8192, SHARDS = 10, POSES = 10000 };

// N x N rooms of 600 x 600 with doors between neighbours; every row of rooms is
// a cluster, so the doors between rows are portals and those within a row holes.
KitLevel grid_level(int n) {
    KitLevel k;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            double x = c * 600.0, y = r * 600.0;
            double floor = ((r * 7 + c * 3) % 5) * 40.0;
            double ceil = floor + 400 + ((r + c) % 3) * 100.0;
            // Each side is split in three, so that neighbours join by three
            // openings with bands where their floors and ceilings differ.
            k.add_sector(r,
                         {{x, y},
                          {x + 200, y},
                          {x + 400, y},
                          {x + 600, y},
                          {x + 600, y + 200},
                          {x + 600, y + 400},
                          {x + 600, y + 600},
                          {x + 400, y + 600},
                          {x + 200, y + 600},
                          {x, y + 600},
                          {x, y + 400},
                          {x, y + 200}},
                         floor, ceil, 0);
        }
    k.link();
    k.startx = 300;
    k.starty = 300;
    k.startz = 0;
    return k;
}

struct Pose {
    double x, y, z;
    float pitch, roll, heading;
    Tcluster *cluster;
    Tsector *sector;
};

Pose random_pose(std::mt19937 &rng) {
    std::vector<std::pair<Tcluster *, Tsector *>> all;
    for (long c = 0; c < map->clustersnum; c++)
        for (long s = 0; s < map->clusters[c].sectorsnum; s++)
            all.push_back({&map->clusters[c], &map->clusters[c].sectors[s]});
    std::uniform_int_distribution<size_t> pick(0, all.size() - 1);
    std::uniform_real_distribution<double> u01(0, 1);
    for (;;) {
        auto [cl, se] = all[pick(rng)];
        for (int tries = 0; tries < 50; tries++) {
            double x = se->minx + u01(rng) * (se->maxx - se->minx);
            double y = se->miny + u01(rng) * (se->maxy - se->miny);
            if (!se->inside(x, y))
                continue;
            double zf = se->getzf(x, y), zc = se->getzc(x, y);
            if (zc <= zf)
                break;
            Pose p;
            p.x = x;
            p.y = y;
            p.z = zf + u01(rng) * (zc - zf);
            p.pitch = (float)((u01(rng) * 2 - 1) * 0.6);
            p.roll = (float)((u01(rng) * 2 - 1) * M_PI);
            p.heading = (float)(u01(rng) * 2 * M_PI);
            p.cluster = cl;
            p.sector = se;
            return p;
        }
    }
}

void soak(unsigned seed, int poses, int w = W, int h = H) {
    // Rows as the rasterizer lays them out, padded to a multiple of 4 bytes.
    const size_t len = (size_t)((w + 3) & ~3) * h;
    static std::vector<unsigned char> frame;
    frame.resize(GUARD + len + GUARD);
    std::mt19937 rng(seed);
    setscreensize(w, h);
    int traps = total_traps;
    for (int i = 0; i < poses; i++) {
        Pose p = random_pose(rng);
        std::memset(frame.data(), 0xA5, frame.size());
        setviewpoint(p.x, p.y, p.z, p.pitch, p.roll, p.heading);
        cur_cluster = p.cluster;
        cur_sector = p.sector;
        draw_init(frame.data() + GUARD, w, h);
        ASSERT_TRUE(map_draw());
        ASSERT_EQ(total_traps, traps) << "pose " << i << " at " << p.x << "," << p.y << "," << p.z << " angles "
                                      << p.pitch << "," << p.roll << "," << p.heading;
        for (int g = 0; g < GUARD; g++) {
            ASSERT_EQ(frame[g], 0xA5) << "write before the frame, pose " << i;
            ASSERT_EQ(frame[GUARD + len + g], 0xA5) << "write after the frame, pose " << i;
        }
    }
    setscreensize(W, H);
    draw_done();
}

class SoakDefault : public ::testing::TestWithParam<int> {};
class SoakGrid : public ::testing::TestWithParam<int> {};

TEST_P(SoakDefault, RandomPosesStayInsideTheFrame) {
    ASSERT_TRUE(map_init(QUORL_BIN_DIR "/level.boo")) << "the build compiles the default level";
    soak(1000 + GetParam(), POSES / SHARDS);
    map_done();
}

TEST_P(SoakGrid, RandomPosesStayInsideTheFrame) {
    bool ok = grid_level(16).load();
    ASSERT_TRUE(ok);
    soak(2000 + GetParam(), POSES / SHARDS);
    map_done();
}

INSTANTIATE_TEST_SUITE_P(Shards, SoakDefault, ::testing::Range(0, (int)SHARDS));
INSTANTIATE_TEST_SUITE_P(Shards, SoakGrid, ::testing::Range(0, (int)SHARDS));

// The large frames, each on both levels: fewer poses, as many pixels.
struct Size {
    int w, h, poses;
};
const Size SIZES[] = {{1920, 1080, 100}, {3840, 2160, 25}};

class SoakSized : public ::testing::TestWithParam<std::tuple<bool, int>> {};

TEST_P(SoakSized, RandomPosesStayInsideTheFrame) {
    auto [grid, size] = GetParam();
    const Size &sz = SIZES[size];
    bool ok = grid ? grid_level(16).load() : map_init(QUORL_BIN_DIR "/level.boo");
    ASSERT_TRUE(ok);
    soak(3000 + 10 * grid + size, sz.poses, sz.w, sz.h);
    map_done();
}

INSTANTIATE_TEST_SUITE_P(Sizes, SoakSized, ::testing::Combine(::testing::Bool(), ::testing::Range(0, 2)));

}  // namespace
