// Every pixel of every frame is written, and written once, at any pitch and
// roll. This test's core is built with QUORL_COUNT_WRITES: the span routines
// count each frame's writes per pixel, so a pixel no surface covers and a
// pixel two surfaces both cover are told apart from the frame itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "clip/ttrap.h"
#include "keyscript.h"
#include "levelkit.h"
#include "map/map.h"
#include "player/collide.h"
#include "player/player.h"
#include "render/draw.h"
#include "render/geom.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUORL_SLOW_BUILD 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUORL_SLOW_BUILD 1
#endif
#endif

namespace {

enum { W = 320, H = 240 };  // the default frame

// 20 000 random tilted frames at 320 x 240, half on each level, in both
// builds: about 4 s a shard under the sanitizers.
const int POSES_PER_SHARD = 1000;
const int SHARDS = 10;

struct Tally {
    int undrawn = 0, twice = 0;
    int first = -1;      // the first pixel that is either, row by row
    int w = 0;           // the frame's width
    bool guards = true;  // nothing written outside the frame
};

// Draws the current view into a frame of the screen's size, with guard bytes
// around it and the writes counted.
Tally draw_counted() {
    const int w = scr_dx, h = scr_dy, len = (w + 3) & ~3, guard = 4 * len;
    const unsigned char GUARD = 0xA5;
    static std::vector<unsigned char> mem;
    static std::vector<unsigned> writes;
    mem.assign((size_t)len * h + 2 * guard, GUARD);
    writes.assign((size_t)w * h, 0);
    draw_writes = writes.data();
    draw_init(mem.data() + guard, w, h);
    int traps = total_traps;
    map_draw();
    draw_writes = nullptr;
    EXPECT_EQ(total_traps, traps) << "trapezoids left over after the frame";
    Tally t;
    t.w = w;
    for (size_t i = 0; i < writes.size(); i++) {
        t.undrawn += writes[i] == 0;
        t.twice += writes[i] > 1;
        if (writes[i] != 1 && t.first < 0)
            t.first = (int)i;
    }
    // The padding at the end of each row is outside the frame too.
    for (size_t i = 0; i < mem.size(); i++) {
        long off = (long)i - guard;
        bool inside = off >= 0 && off < (long)len * h && off % len < w;
        if (!inside && mem[i] != GUARD)
            t.guards = false;
    }
    return t;
}

std::string where(const Tally &t) {
    if (t.first < 0)
        return "";
    return " (first at column " + std::to_string(t.first % t.w) + ", row " + std::to_string(t.first / t.w) + ")";
}

std::string pose_text() {
    char buf[200];
    std::snprintf(buf, sizeof buf, "--eye %.17g,%.17g,%.17g --angles %.9g,%.9g,%.9g", view.x, view.y, view.z,
                  (double)viewa.x, (double)viewa.y, (double)viewa.z);
    return buf;
}

void expect_every_pixel_once(const Tally &t) {
    EXPECT_EQ(t.undrawn, 0) << "undrawn pixels" << where(t) << " at " << pose_text();
    EXPECT_EQ(t.twice, 0) << "pixels written twice" << where(t) << " at " << pose_text();
    EXPECT_TRUE(t.guards) << "written outside the frame at " << pose_text();
}

// A built level with what the default level lacks in numbers: a 4 x 4 grid of
// rooms, each row a cluster (so the doors between rows are portals, those
// within a row holes), floors stepping up and down, floors and ceilings
// sloped along x or y, and pillars, square and slanted.
KitLevel rooms_level() {
    KitLevel k;
    const int n = 4;
    const double side = 900;  // thirds of it are whole numbers, shared exactly by both rooms
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            double x = c * side, y = r * side;
            double floor = ((r * 5 + c * 3) % 4) * 30.0;
            double ceil = floor + 500 + ((r + 2 * c) % 3) * 120.0;
            // Each side in three, so that neighbours join by three openings.
            const double corners[5][2] = {{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}, {x, y}};
            std::vector<std::pair<double, double>> pts;
            for (int e = 0; e < 4; e++)
                for (int i = 0; i < 3; i++)
                    pts.push_back({corners[e][0] + i * (corners[e + 1][0] - corners[e][0]) / 3,
                                   corners[e][1] + i * (corners[e + 1][1] - corners[e][1]) / 3});
            int s = k.add_sector(r, pts, floor, ceil, 0);
            KitSector &sec = k.clusters[r].sectors[s];
            if ((r + c) % 3 == 1) {
                // A ramp along x and a ceiling rising along y, level with the
                // plain room heights at the room's near corner.
                sec.floor_a = 0.05f;
                sec.floor_c = (float)(floor - 0.05 * x);
                sec.ceil_b = 0.1f;
                sec.ceil_c = (float)(ceil - 0.1 * y);
                // The walls were made for the level ceiling: up to this one.
                for (KitLine &l : sec.lines) {
                    l.items[0].z1 = sec.zc(k.verts[l.v1].first, k.verts[l.v1].second);
                    l.items[0].z2 = sec.zc(k.verts[l.v2].first, k.verts[l.v2].second);
                }
            }
            if ((r * 3 + c) % 4 == 0)
                k.add_pillar(r, s, kit_box(x + 330, y + 330, x + 450, y + 450));
            if ((r * 3 + c) % 4 == 2)
                k.add_pillar(r, s, {{x + 200, y + 560}, {x + 330, y + 620}, {x + 260, y + 710}});
        }
    k.link();
    k.startx = 150;
    k.starty = 150;
    k.startz = 250;
    return k;
}

// A random eye and view: in a random sector, anywhere in it or close to one of
// its lines (walls, openings, pillars), at any height between its floor and
// ceiling or close to either, looking anywhere with any roll, the pitch
// within max_pitch and the screen in front of the eye (quorl-shot refuses
// poses beyond that).
struct Eye {
    Tcluster *cluster;
    Tsector *sector;
};

Eye random_view(std::mt19937 &rng, double max_pitch) {
    std::vector<Eye> all;
    for (long c = 0; c < map->clustersnum; c++)
        for (long s = 0; s < map->clusters[c].sectorsnum; s++)
            all.push_back({&map->clusters[c], &map->clusters[c].sectors[s]});
    std::uniform_real_distribution<double> u01(0, 1);
    // 0.1 to 10 units, from the near plane's distance on.
    auto close = [&] { return std::pow(10.0, -1 + 2 * u01(rng)); };
    for (;;) {
        Eye e = all[std::uniform_int_distribution<size_t>(0, all.size() - 1)(rng)];
        Tsector *se = e.sector;
        double x, y;
        if (u01(rng) < 0.5) {
            x = se->minx + u01(rng) * (se->maxx - se->minx);
            y = se->miny + u01(rng) * (se->maxy - se->miny);
        } else {
            Tline &l = se->lines[std::uniform_int_distribution<long>(0, se->linesnum - 1)(rng)];
            const Tvertex &a = verts[l.vert1], &b = verts[l.vert2];
            double f = u01(rng), d = close();
            double len = std::hypot(b.x - a.x, b.y - a.y);
            // The front of a line is its right-hand side.
            x = a.x + f * (b.x - a.x) + d * (b.y - a.y) / len;
            y = a.y + f * (b.y - a.y) - d * (b.x - a.x) / len;
        }
        if (!se->inside(x, y))
            continue;
        double zf = se->getzf(x, y), zc = se->getzc(x, y);
        if (!(zc - zf > 20))
            continue;
        double pick = u01(rng), z;
        if (pick < 0.2)
            z = zf + close();
        else if (pick < 0.4)
            z = zc - close();
        else
            z = zf + u01(rng) * (zc - zf);
        float pitch = (float)((u01(rng) * 2 - 1) * max_pitch);
        // Roll keeps growing while its key is held: well past a half turn.
        float roll = (float)((u01(rng) * 2 - 1) * 4.0);
        float heading = (float)(u01(rng) * 2 * M_PI);
        setviewpoint(x, y, z, pitch, roll, heading);
        if (!screen_in_front())
            continue;
        return e;
    }
}

enum LevelId { DEFAULT_LEVEL, ROOMS_LEVEL };

bool load(LevelId id) {
    setscreensize(W, H);
    if (id == DEFAULT_LEVEL)
        return map_init(QUORL_BIN_DIR "/level.boo");
    return rooms_level().load();
}

// The player's pitch limit.
const double PLAYER_PITCH = 0.6;

// Draws random views of the loaded level at the current screen size, every
// LEVEL_EVERY-th of them (if not 0) turned to level view; stops reporting
// after five bad frames.
void draw_random_views(unsigned seed, int poses, double max_pitch = PLAYER_PITCH, int level_every = 0) {
    std::mt19937 rng(seed);
    int bad = 0;
    for (int i = 0; i < poses && bad < 5; i++) {
        Eye e = random_view(rng, max_pitch);
        if (level_every && i % level_every == 0)
            setviewpoint(view.x, view.y, view.z, 0, 0, viewa.z);
        cur_cluster = e.cluster;
        cur_sector = e.sector;
        Tally t = draw_counted();
        if (t.undrawn || t.twice || !t.guards) {
            bad++;
            expect_every_pixel_once(t);
        }
    }
}

class EveryPixel : public ::testing::TestWithParam<std::tuple<LevelId, int>> {};

TEST_P(EveryPixel, RandomTiltedViewsWriteEveryPixelOnce) {
    auto [level, shard] = GetParam();
    ASSERT_TRUE(load(level));
    draw_random_views(7000 + 100 * level + shard, POSES_PER_SHARD);
    map_done();
    draw_done();
}

INSTANTIATE_TEST_SUITE_P(Shards, EveryPixel,
                         ::testing::Combine(::testing::Values(DEFAULT_LEVEL, ROOMS_LEVEL),
                                            ::testing::Range(0, SHARDS)));

// Beyond the player's pitch, every pose that quorl-shot --eye/--angles takes:
// up to about 0.67 at any roll, further the less the frame is rolled.
class EveryPixelShot : public ::testing::TestWithParam<std::tuple<LevelId, int>> {};

TEST_P(EveryPixelShot, PosesOnlyQuorlShotReachesWriteEveryPixelOnce) {
    auto [level, shard] = GetParam();
    ASSERT_TRUE(load(level));
    draw_random_views(8000 + 100 * level + shard, POSES_PER_SHARD, 1.2);
    map_done();
    draw_done();
}

INSTANTIATE_TEST_SUITE_P(Shards, EveryPixelShot,
                         ::testing::Combine(::testing::Values(DEFAULT_LEVEL, ROOMS_LEVEL), ::testing::Range(0, 2)));

// Other frame sizes: widescreen up to 3840 x 2160, the smallest, and odd
// sizes whose centre is not in the middle.
struct Size {
    int w, h, poses;
};
#ifdef QUORL_SLOW_BUILD
const Size SIZES[] = {{1920, 1080, 12}, {3840, 2160, 3}, {64, 48, 200}, {321, 241, 100}};
#else
const Size SIZES[] = {{1920, 1080, 120}, {3840, 2160, 30}, {64, 48, 2000}, {321, 241, 1000}};
#endif

class EveryPixelSized : public ::testing::TestWithParam<std::tuple<LevelId, int>> {};

// A third of the views are at level view: at any size but 320 x 240 that too
// gives each edge's pixels to one side (see exact_edges).
TEST_P(EveryPixelSized, RandomViewsWriteEveryPixelOnce) {
    auto [level, size] = GetParam();
    const Size &sz = SIZES[size];
    ASSERT_TRUE(load(level));
    setscreensize(sz.w, sz.h);
    draw_random_views(9000 + 100 * level + size, sz.poses, PLAYER_PITCH, 3);
    setscreensize(W, H);
    map_done();
    draw_done();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryPixelSized,
                         ::testing::Combine(::testing::Values(DEFAULT_LEVEL, ROOMS_LEVEL), ::testing::Range(0, 4)));

// The pose a user found with a stale bottom row: row 239 was left from
// column 93 to 318.
TEST(EveryPixel, TheLookUpAndRollOverTheHall) {
    ASSERT_TRUE(load(DEFAULT_LEVEL));
    setviewpoint(4322.746924, 1486.637992, 449.809499, (float)0.147193, (float)0.063684, (float)0.369713);
    ASSERT_TRUE(locate_eye());
    expect_every_pixel_once(draw_counted());
    map_done();
    draw_done();
}

// Steps the player through the tour as quorl-shot --play does, at the current
// screen size, and hands every EVERY-th frame's index to FRAME.
template <class F>
void walk_tour(long every, F frame) {
    KeyScript script;
    std::string error;
    ASSERT_TRUE(load_keyscript(QUORL_SOURCE_DIR "/levels/tour.keys", &script, &error)) << error;
    const long TICKS = 5;  // quorl-shot's frame step
    player_reset_clock();
    for (long t = 0, f = 0; t <= script.last_tick(); t += TICKS, f++) {
        player_keys = script.keys_at(t);
        player_idle(t);
        if (f % every == 0) {
            SCOPED_TRACE("frame " + std::to_string(f));
            frame(f);
        }
    }
    player_keys = 0;
}

// The timedemo's tour, stepped as quorl-shot --play steps it: every tilted
// frame is written exactly once, among them the two that left pixels undrawn
// (3741 and 3742, 313 and 187 pixels) and the three that did so before the
// default level was last revised (1986, 3428 and 3757). At level view the
// rasterizer keeps its original rule, which counts a pixel that lies on an edge
// (up to 0.0001) for both polygons: on a whole row where a band meets the one
// below it, on a whole column where a line's end lands. The frames must stay as
// they are, and they show the texel of the polygon drawn later, which is the
// left one at some such columns and the right one at others, so no rule that
// gives the pixel to one side keeps them: those pixels stay written twice, no
// more of them than the tour has always had. Two level frames (3174 and 3621)
// leave one pixel each undrawn, where a wall's bottom edge and the floor's edge
// under it, each rounded from its own ends, are almost level and meet a few
// thousandths of a pixel apart; no more may.
TEST(EveryPixel, TheTourWritesEveryPixel) {
    ASSERT_TRUE(load(DEFAULT_LEVEL));
    const long regressions[] = {1986, 3428, 3741, 3742, 3757};
    long level_twice = 0, level_undrawn = 0, frames = 0, tilted = 0;
    walk_tour(1, [&](long f) {
        bool regression = std::find(std::begin(regressions), std::end(regressions), f) != std::end(regressions);
        Tally c = draw_counted();
        frames++;
        if (viewa.x == 0 && viewa.y == 0) {
            EXPECT_LE(c.undrawn, 1) << where(c);
            level_undrawn += c.undrawn;
            level_twice += c.twice;
            EXPECT_FALSE(regression) << "the frame is no longer tilted";
        } else {
            tilted++;
            expect_every_pixel_once(c);
        }
    });
    EXPECT_EQ(frames, 3801);
    EXPECT_LE(level_twice, 1584);
    EXPECT_LE(level_undrawn, 2);
    EXPECT_EQ(tilted, 228);
    map_done();
    draw_done();
}

// At any other size the tour's level frames too write every pixel exactly
// once (at 320 x 240 the level frames above keep their first rule), and so
// do its tilted ones: at 1920 x 1080 every 10th frame, all of them at the
// other sizes (under the sanitizers every 3rd at 640 x 480 and every 30th at
// 1920 x 1080, a minute less).
struct TourSize {
    int w, h;
    long every;
};
#ifdef QUORL_SLOW_BUILD
const TourSize TOUR_SIZES[] = {{640, 480, 3}, {1920, 1080, 30}, {321, 241, 1}, {64, 48, 1}};
#else
const TourSize TOUR_SIZES[] = {{640, 480, 1}, {1920, 1080, 10}, {321, 241, 1}, {64, 48, 1}};
#endif

class EveryPixelTourSized : public ::testing::TestWithParam<int> {};

TEST_P(EveryPixelTourSized, TheTourWritesEveryPixelOnce) {
    const TourSize &sz = TOUR_SIZES[GetParam()];
    ASSERT_TRUE(load(DEFAULT_LEVEL));
    setscreensize(sz.w, sz.h);
    long frames = 0, level = 0, bad = 0;
    walk_tour(sz.every, [&](long) {
        Tally c = draw_counted();
        frames++;
        level += viewa.x == 0 && viewa.y == 0;
        if ((c.undrawn || c.twice || !c.guards) && bad++ < 5)
            expect_every_pixel_once(c);
    });
    EXPECT_EQ(bad, 0) << "frames not written exactly once";
    EXPECT_EQ(frames, (3801 + sz.every - 1) / sz.every);
    EXPECT_GT(level, frames / 2) << "most of the tour is at level view";
    setscreensize(W, H);
    map_done();
    draw_done();
}

INSTANTIATE_TEST_SUITE_P(Sizes, EveryPixelTourSized, ::testing::Range(0, 4));

}  // namespace
