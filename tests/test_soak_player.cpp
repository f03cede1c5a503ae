// Random key scripts through player_idle: many short ones from random spots
// with stalls between frames, on a kit level of rooms joined by openings and on
// the default level; and long ones a frame of 5 ticks at a time, on the default
// level and on a grid of rooms with steps, drops, a ramp and portals. The eye
// is never outside every sector for longer than the one step that places it
// again and never leaves the level, the state never turns non-finite, and the
// same script run twice ends in exactly the same state.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "levelkit.h"
#include "map/map.h"
#include "player/collide.h"
#include "player/player.h"
#include "render/geom.h"

namespace {

enum { FRAMES = 1000, TICKS = 5, SEEDS = 12 };
const long STEP = 5;  // ticks per frame of the short scripts

// Rooms of 800 x 800 on an n x n grid, each joined to its neighbours along its
// whole side. Neighbouring floors differ by 40 or 120 (steps to climb or drop
// down), one room in seven is a ledge 250 higher that cannot be climbed, one
// in five has a ceiling barely above a crouched eye, one in three is a steep
// ramp, some have a pillar, and every row is a cluster of its own, so that
// walking north or south crosses portals.
KitLevel grid_level(int n) {
    KitLevel k;
    for (int r = 0; r < n; r++)
        for (int c = 0; c < n; c++) {
            double x = c * 800.0, y = r * 800.0;
            int cell = r * n + c;
            double floor = 40.0 * ((r + c) % 4) + (cell % 7 == 3 ? 250.0 : 0.0);
            double ceil = floor + (cell % 5 == 4 ? 260.0 : 800.0);
            int s = k.add_sector(r, kit_box(x, y, x + 800, y + 800), floor, ceil, 0);
            if (cell % 3 == 2) {
                // Rises by 0.7 per unit eastwards from its floor at the west side.
                KitSector &ks = k.clusters[r].sectors[s];
                ks.floor_a = 0.7f;
                ks.floor_c = (float)(floor - 0.7 * x);
                ks.ceil_c += 600;
            }
            if (cell % 4 == 1)
                k.add_pillar(r, s, kit_box(x + 300, y + 300, x + 500, y + 500));
        }
    k.link();
    k.startx = 400;
    k.starty = 400;
    k.startz = 0;
    return k;
}

bool finite_state() {
    return std::isfinite(view.x) && std::isfinite(view.y) && std::isfinite(view.z) && std::isfinite(viewa.x) &&
        std::isfinite(viewa.y) && std::isfinite(viewa.z) && std::isfinite(v.x) && std::isfinite(v.y) &&
        std::isfinite(v.z) && std::isfinite(height) && std::isfinite(ang[0]) && std::isfinite(ang[1]) &&
        std::isfinite(ang[2]);
}

bool inside_some_sector(double x, double y) {
    for (long c = 0; c < map->clustersnum; c++)
        for (long i = 0; i < map->clusters[c].sectorsnum; i++)
            if (map->clusters[c].sectors[i].inside(x, y))
                return true;
    return false;
}

struct FinalState {
    Tvector view, v;
    float viewa[3];
    double height;
    const Tcluster *cluster;
    const Tsector *sector;

    bool operator==(const FinalState &o) const {
        return view.x == o.view.x && view.y == o.view.y && view.z == o.view.z && v.x == o.v.x && v.y == o.v.y &&
            v.z == o.v.z && viewa[0] == o.viewa[0] && viewa[1] == o.viewa[1] && viewa[2] == o.viewa[2] &&
            height == o.height && cluster == o.cluster && sector == o.sector;
    }
};

FinalState final_state() { return FinalState{view, v, {viewa.x, viewa.y, viewa.z}, height, cur_cluster, cur_sector}; }

std::string describe(const FinalState &s) {
    std::ostringstream o;
    o.precision(17);
    o << "eye " << s.view.x << "," << s.view.y << "," << s.view.z << " v " << s.v.x << "," << s.v.y << "," << s.v.z
      << " angles " << s.viewa[0] << "," << s.viewa[1] << "," << s.viewa[2] << " height " << s.height;
    return o.str();
}

// A point of a random sector, between its floor and ceiling; false if none
// of a hundred tries finds one.
bool random_spot(std::mt19937 &rng, double *x, double *y, double *z) {
    std::vector<Tsector *> all;
    for (long c = 0; c < map->clustersnum; c++)
        for (long i = 0; i < map->clusters[c].sectorsnum; i++)
            all.push_back(&map->clusters[c].sectors[i]);
    for (int tries = 0; tries < 100 && !all.empty(); tries++) {
        Tsector *s = all[rng() % all.size()];
        std::uniform_real_distribution<double> ux(s->minx, s->maxx), uy(s->miny, s->maxy);
        *x = ux(rng);
        *y = uy(rng);
        if (!s->inside(*x, *y))
            continue;
        double zf = s->getzf(*x, *y), zc = s->getzc(*x, *y);
        if (!(zc > zf))
            continue;
        *z = std::uniform_real_distribution<double>(zf, zc)(rng);
        return true;
    }
    return false;
}

// One script from the level's start, or from a random spot: the keys change
// every 1 to 12 frames, mostly to walking somewhere (forward, often running,
// now and then stepping sideways, backing off or jumping), with the view, roll
// and crouch keys thrown in, and sometimes to any combination of the controls
// at all. Turning is slow (3/4 of a radian a second), so a turn is held for
// longer, up to 2 seconds.
FinalState run_script(unsigned seed, bool from_start) {
    std::mt19937 rng(seed);
    double x = map->startx, y = map->starty, z = map->startz;
    if (!from_start && !random_spot(rng, &x, &y, &z))
        ADD_FAILURE() << "no sector of the level has room for the eye";
    player_init(x, y, z);
    cur_cluster = nullptr;
    cur_sector = nullptr;
    groundfl = true;
    jumpfl = false;
    player_reset_clock();

    const int32_t walks[] = {KEY_FORWARD,
                             KEY_FORWARD | KEY_RUN,
                             KEY_FORWARD | KEY_RUN,
                             KEY_FORWARD | KEY_RUN,
                             KEY_STEP_LEFT,
                             KEY_STEP_RIGHT | KEY_RUN,
                             KEY_BACKWARD,
                             KEY_FORWARD | KEY_JUMP,
                             KEY_FORWARD | KEY_RUN | KEY_JUMP,
                             0};
    const int32_t turns[] = {0, 0, KEY_TURN_LEFT, KEY_TURN_RIGHT, KEY_TURN_LEFT | KEY_RUN, KEY_TURN_RIGHT | KEY_RUN};
    const int32_t extras[] = {KEY_CROUCH, KEY_LOOK_UP, KEY_LOOK_DOWN, KEY_ROLL_LEFT, KEY_ROLL_RIGHT};
    int32_t keys = 0, walk = 0, turn = 0;
    int hold = 0, turn_hold = 0, lost = 0;
    long t = 0;
    for (int i = 0; i < FRAMES; i++, t += TICKS) {
        if (turn_hold-- <= 0) {
            turn_hold = (int)(rng() % 100);
            turn = turns[rng() % (sizeof turns / sizeof turns[0])];
        }
        if (hold-- <= 0) {
            hold = (int)(rng() % 12);
            walk = walks[rng() % (sizeof walks / sizeof walks[0])];
            for (int32_t k : extras)
                if (rng() % 12 == 0)
                    walk |= k;
            if (rng() % 12 == 0)
                walk = (int32_t)(rng() & 0x3FFF);
        }
        keys = walk | turn;
        player_keys = keys;
        player_idle(t);
        if (!finite_state()) {
            ADD_FAILURE() << "seed " << seed << " frame " << i << ": non-finite state " << view.x << "," << view.y
                          << "," << view.z << " v " << v.x << "," << v.y << "," << v.z;
            break;
        }
        // The first step of a level places the eye; after that, a step that
        // loses it is followed by a placement that must find it again.
        lost = cur_cluster ? 0 : lost + 1;
        if (lost > 1) {
            ADD_FAILURE() << "seed " << seed << " frame " << i << ": the eye at " << view.x << "," << view.y << ","
                          << view.z << " has been in no sector for " << lost << " frames";
            break;
        }
        if (cur_cluster && !(cur_sector && cur_sector->inside(view.x, view.y))) {
            ADD_FAILURE() << "seed " << seed << " frame " << i << ": the eye at " << view.x << "," << view.y
                          << " is not inside the sector it is said to be in";
            break;
        }
    }
    player_keys = 0;
    return final_state();
}

// A short random script from a random spot, keys changing about every 8
// steps and now and then a stall of up to 300 ticks; checks every step.
FinalState short_script(unsigned seed, int steps) {
    std::mt19937 rng(seed);
    double x = 0, y = 0, z = 0;
    EXPECT_TRUE(random_spot(rng, &x, &y, &z));
    player_init(x, y, z);
    cur_cluster = nullptr;
    groundfl = true;
    player_reset_clock();
    // Mostly walking keys, sometimes anything.
    const int32_t common[] = {KEY_FORWARD,    KEY_BACKWARD, KEY_TURN_LEFT, KEY_TURN_RIGHT, KEY_STEP_LEFT,
                              KEY_STEP_RIGHT, KEY_RUN,      KEY_JUMP,      KEY_CROUCH};
    long t = 0;
    int32_t keys = 0;
    bool lost_before = false;
    for (int i = 0; i < steps; i++) {
        if (rng() % 8 == 0) {
            keys = 0;
            for (int32_t k : common)
                if (rng() % 3 == 0)
                    keys |= k;
            if (rng() % 4 == 0)
                keys |= (int32_t)(rng() & 0x3FFF);
        }
        player_keys = keys;
        // Mostly steady frames, now and then a stall.
        t += rng() % 16 == 0 ? (long)(rng() % 300) : STEP;
        player_idle(t);
        if (!finite_state()) {
            ADD_FAILURE() << "non-finite state, seed " << seed << " step " << i;
            break;
        }
        bool lost = cur_cluster == nullptr;
        if (i > 0 && lost && lost_before) {
            ADD_FAILURE() << "eye outside every sector for two steps, seed " << seed << " step " << i << " at "
                          << view.x << "," << view.y << "," << view.z;
            break;
        }
        if (i > 0 && !inside_some_sector(view.x, view.y)) {
            ADD_FAILURE() << "eye left the level, seed " << seed << " step " << i << " at " << view.x << "," << view.y;
            break;
        }
        lost_before = lost;
    }
    player_keys = 0;
    return final_state();
}

// Many short scripts, then one of them twice: the same script ends in the same
// state.
void soak_short(int scripts, int steps) {
    for (int s = 0; s < scripts && !::testing::Test::HasFailure(); s++)
        short_script(1000 + s, steps);
    FinalState first = short_script(77, steps), again = short_script(77, steps);
    EXPECT_TRUE(first == again) << "seed 77 ends differently the second time:\n  " << describe(first) << "\n  "
                                << describe(again);
}

// Even seeds start where the level puts the player, odd ones anywhere.
void soak(unsigned seed) {
    FinalState first = run_script(seed, seed % 2 == 0);
    if (::testing::Test::HasFailure())
        return;
    EXPECT_NE(first.cluster, nullptr) << "the script ends outside the level";
    FinalState again = run_script(seed, seed % 2 == 0);
    EXPECT_TRUE(first == again) << "seed " << seed << " ends differently the second time:\n  " << describe(first)
                                << "\n  " << describe(again);
}

class SoakPlayer : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override {
        player_keys = 0;
        map_done();
    }
};

TEST_P(SoakPlayer, DefaultLevel) {
    ASSERT_TRUE(map_init(QUORL_BIN_DIR "/level.boo"))
        << "the build compiles the default level into " QUORL_BIN_DIR "/level.boo";
    soak(100 + (unsigned)GetParam());
}

TEST_P(SoakPlayer, GridLevel) {
    ASSERT_TRUE(grid_level(6).load());
    soak(200 + (unsigned)GetParam());
}

INSTANTIATE_TEST_SUITE_P(Seeds, SoakPlayer, ::testing::Range(0, (int)SEEDS));

class SoakShort : public ::testing::Test {
protected:
    void TearDown() override {
        player_keys = 0;
        map_done();
    }
};

TEST_F(SoakShort, RandomKeyScriptsOnAKitLevel) {
    // Rooms joined by openings: a step up, a drop, a low passage, a steep
    // ramp, a pillar, and a second cluster through a portal.
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 2000, 2000), 0, 600);
    k.add_pillar(0, 0, kit_box(800, 800, 1100, 1000));
    k.add_sector(0, kit_box(2000, 0, 3000, 2000), 120, 500);
    k.add_sector(0, kit_box(0, 2000, 2000, 2600), 0, 180);
    k.add_sector(0, kit_box(3000, 0, 4000, 2000), -200, 800);
    int ramp = k.add_sector(0, kit_box(-1000, 0, 0, 2000), 0, 1500);
    k.clusters[0].sectors[ramp].floor_a = -0.8f;
    k.add_sector(1, kit_box(0, -1000, 2000, 0), 30, 600);
    k.link();
    ASSERT_TRUE(k.load());
    soak_short(2000, 150);
}

TEST_F(SoakShort, RandomKeyScriptsOnTheDefaultLevel) {
    std::string path = QUORL_BIN_DIR "/level.boo";
    std::FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        GTEST_SKIP() << "no default level at " << path;
    std::fclose(f);
    ASSERT_TRUE(map_init(path.c_str()));
    soak_short(300, 300);
}

}  // namespace
