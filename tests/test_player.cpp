// The player controller driven through player_idle on fixture rooms: the step
// time, walking and running with drag, the stop on release, jumping and the
// air, the view keys, crouching, low ceilings, steep floors. The soaks of
// random key scripts are in test_soak_player.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "levelkit.h"
#include "map/map.h"
#include "player/collide.h"
#include "player/player.h"
#include "render/geom.h"

namespace {

const long STEP = 5;     // ticks per frame
const double H = 0.005;  // the step time of 5 ticks

// Steps the player a frame at a time with a key state.
struct Clock {
    long t = 0;
    void step(int32_t keys, int n = 1) {
        for (int i = 0; i < n; i++) {
            player_keys = keys;
            player_idle(t);
            t += STEP;
        }
    }
};

// A fresh start on the loaded level: the first step places the eye, the next
// (still h = 0, the clock starts at the first nonzero tick) leaves it hanging
// where it is, the third lands it: from then on it stands at rest.
void start(Clock &c) {
    player_reset_clock();
    groundfl = true;
    jumpfl = false;
    c.t = 0;
    c.step(0, 3);
    EXPECT_TRUE(groundfl);
}

// A large flat room, the start well inside it.
bool load_room(double ceil = 3000, double startz = 250) {
    KitLevel k;
    k.add_sector(0, kit_box(-20000, -20000, 20000, 20000), 0, ceil);
    k.startx = 0;
    k.starty = -15000;
    k.startz = startz;
    return k.load();
}

class Player : public ::testing::Test {
protected:
    void TearDown() override {
        player_keys = 0;
        map_done();
    }
};

TEST_F(Player, StepTimeIsTicksOver1000ClampedAtATenth) {
    struct Case {
        long dt;
        double h;
    } cases[] = {{0, 0}, {5, 0.005}, {25, 0.025}, {100, 0.1}, {250, 0.1}, {100000, 0.1}};
    for (const Case &c : cases) {
        ASSERT_TRUE(load_room());
        Clock clk;
        start(clk);
        double y0 = view.y;
        player_keys = KEY_FORWARD;
        player_idle(clk.t - STEP + c.dt);
        // From rest: the thrust 7000 for h gives 7000 h of speed and half of
        // 7000 h squared of way.
        EXPECT_NEAR(view.y - y0, 3500 * c.h * c.h, 1e-9) << c.dt;
        EXPECT_NEAR(v.y, 7000 * c.h, 1e-9) << c.dt;
        EXPECT_EQ(view.x, 0);
    }
}

TEST_F(Player, WalkingTendsToTheThrustOverTheDrag) {
    struct Case {
        int32_t keys;
        double vx, vy;
    } cases[] = {
        {KEY_FORWARD, 0, 1400},
        {KEY_FORWARD | KEY_RUN, 0, 2800},
        {KEY_BACKWARD, 0, -1400},
        {KEY_STEP_RIGHT, 1400, 0},
        {KEY_STEP_LEFT | KEY_RUN, -2800, 0},
        {KEY_FORWARD | KEY_BACKWARD, 0, 0},
        {KEY_FORWARD | KEY_STEP_RIGHT, 1400, 1400},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(load_room());
        Clock clk;
        start(clk);
        clk.step(c.keys, 600);  // three units of h: fifteen time constants
        EXPECT_NEAR(v.x, c.vx, 1e-3) << std::hex << c.keys;
        EXPECT_NEAR(v.y, c.vy, 1e-3) << std::hex << c.keys;
        EXPECT_EQ(ang[2], 0);
    }
}

TEST_F(Player, TurningTurnsTheThrustAndRunningDoublesTheRate) {
    struct Case {
        int32_t keys;
        double rate;
    } cases[] = {
        {KEY_TURN_LEFT, 3}, {KEY_TURN_RIGHT, -3}, {KEY_TURN_LEFT | KEY_RUN, 6}, {KEY_TURN_LEFT | KEY_TURN_RIGHT, 0}};
    for (const Case &c : cases) {
        ASSERT_TRUE(load_room());
        Clock clk;
        start(clk);
        clk.step(c.keys, 100);
        EXPECT_NEAR(ang[2], c.rate * 100 * H, 1e-4) << std::hex << c.keys;
    }
    // A quarter turn to the left, then forward: the motion goes along -x.
    ASSERT_TRUE(load_room());
    Clock clk;
    start(clk);
    player_rotate(0, 0, (float)(M_PI / 2));
    clk.step(KEY_FORWARD, 600);
    EXPECT_NEAR(v.x, -1400, 1e-2);
    EXPECT_NEAR(v.y, 0, 1e-2);
}

TEST_F(Player, ReleasingTheWalkingKeysDecaysThenStopsDead) {
    for (int32_t held : {0, (int)KEY_TURN_LEFT}) {
        ASSERT_TRUE(load_room());
        Clock clk;
        start(clk);
        clk.step(KEY_FORWARD, 600);
        ASSERT_NEAR(v.y, 1400, 1e-3);
        clk.step(held, 50);
        // Drag alone: 2.5 percent per step, no sudden stop.
        EXPECT_GT(std::hypot(v.x, v.y), 300) << held;
        EXPECT_LT(std::hypot(v.x, v.y), 500) << held;
        clk.step(held, 250);
        EXPECT_EQ(v.x, 0) << held;
        EXPECT_EQ(v.y, 0) << held;
        double x = view.x, y = view.y;
        clk.step(held, 1);
        EXPECT_EQ(view.x, x);
        EXPECT_EQ(view.y, y);
    }
}

TEST_F(Player, AJumpRisesAbout140InAbout0point1875AndDoesNotTurnInTheAir) {
    ASSERT_TRUE(load_room());
    Clock clk;
    start(clk);
    double z0 = view.z;
    clk.step(KEY_JUMP);
    EXPECT_EQ(v.z, 1500);
    double peak = z0;
    int peak_step = 0, landed = 0;
    // The first rising step still starts from the ground; from the next one
    // on the turn key does nothing.
    clk.step(0);
    EXPECT_FALSE(groundfl);
    float heading = ang[2];
    for (int i = 2; i <= 200 && !landed; i++) {
        clk.step(KEY_TURN_LEFT);
        if (view.z > peak) {
            peak = view.z;
            peak_step = i;
        }
        if (groundfl)
            landed = i;
        else
            EXPECT_EQ(ang[2], heading) << "turned in the air at step " << i;
    }
    EXPECT_NEAR(peak - z0, 140.625, 0.05);
    EXPECT_NEAR(peak_step * H, 0.1875, H);
    ASSERT_GT(landed, 70);
    EXPECT_LT(landed, 80);
    EXPECT_DOUBLE_EQ(view.z, z0);
    EXPECT_EQ(v.z, 0);
    EXPECT_EQ(height, 250);  // landing at 1500 is not a hard fall
    clk.step(KEY_TURN_LEFT);
    EXPECT_GT(ang[2], heading);
}

TEST_F(Player, PitchIsLimitedRollIsNot) {
    struct Case {
        int32_t keys;
        float pitch;
        float roll_min, roll_max;
    } cases[] = {
        {KEY_LOOK_DOWN, 0.6f, 0, 0},
        {KEY_LOOK_UP, -0.6f, 0, 0},
        {KEY_ROLL_RIGHT, 0, 5.9f, 6.1f},
        {KEY_ROLL_LEFT, 0, -6.1f, -5.9f},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(load_room());
        Clock clk;
        start(clk);
        clk.step(c.keys, 300);
        EXPECT_EQ(ang[0], c.pitch) << std::hex << c.keys;
        EXPECT_GE(ang[1], c.roll_min) << std::hex << c.keys;
        EXPECT_LE(ang[1], c.roll_max) << std::hex << c.keys;
        EXPECT_EQ(viewa.x, ang[0]);
        EXPECT_EQ(viewa.y, ang[1]);
    }
    // The turn by hand is limited the same way.
    player_rotate(5, 0, 0);
    EXPECT_EQ(ang[0], 0.6f);
}

TEST_F(Player, TheLevelKeyLevelsTheViewAndStopsButKeepsHeadingAndVerticalSpeed) {
    ASSERT_TRUE(load_room());
    Clock clk;
    start(clk);
    clk.step(KEY_FORWARD | KEY_TURN_LEFT | KEY_LOOK_DOWN | KEY_ROLL_RIGHT, 40);
    clk.step(KEY_FORWARD | KEY_JUMP);
    ASSERT_EQ(v.z, 1500);
    ASSERT_NE(ang[0], 0);
    ASSERT_NE(ang[1], 0);
    ASSERT_GT(std::hypot(v.x, v.y), 100);
    float heading = ang[2];
    clk.step(KEY_LEVEL);
    EXPECT_FALSE(groundfl);
    EXPECT_EQ(ang[0], 0);
    EXPECT_EQ(ang[1], 0);
    EXPECT_EQ(ang[2], heading);
    EXPECT_EQ(viewa.x, 0);
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.y, 0);
    EXPECT_DOUBLE_EQ(v.z, 1500 - 8000 * H);
}

TEST_F(Player, CrouchingHoldsTheEyeLowAndReleasedItRecovers) {
    ASSERT_TRUE(load_room());
    Clock clk;
    start(clk);
    clk.step(KEY_CROUCH, 60);  // the eye drops to the crouched height
    for (int i = 0; i < 20; i++) {
        clk.step(KEY_CROUCH);
        EXPECT_DOUBLE_EQ(height, 150 + 500 * H);
        EXPECT_DOUBLE_EQ(view.z, 150);
        EXPECT_TRUE(groundfl);
    }
    for (int i = 1; i <= 60; i++) {
        clk.step(0);
        EXPECT_DOUBLE_EQ(height, std::min(250.0, 150 + 500 * H * (i + 1))) << i;
    }
}

TEST_F(Player, AHardLandingSinksTheEyeButNeverBelowTheFloor) {
    // A long fall, then a stalled frame (h = 0.1) just before touching down:
    // the planned height lies far under the floor.
    ASSERT_TRUE(load_room(10000, 5000));
    player_reset_clock();
    groundfl = true;
    Clock clk;
    for (int i = 0; i < 2000 && view.z > 330; i++)
        clk.step(0);
    ASSERT_LT(v.z, -8000);
    EXPECT_EQ(height, 150);  // braced for the landing
    player_idle(clk.t - STEP + 250);
    EXPECT_TRUE(groundfl);
    EXPECT_DOUBLE_EQ(view.z, 10);
    ASSERT_NE(cur_cluster, nullptr);
    clk.t += 250;
    clk.step(0);
    ASSERT_NE(cur_cluster, nullptr);
    EXPECT_GT(view.z, 10);  // rising back at the climb rate
}

TEST_F(Player, UnderACeilingBelow150TheEyeSitsMidway) {
    struct Case {
        double ceil, z;
    } cases[] = {{140, 70}, {149, 74.5}, {150, 100}};
    for (const Case &c : cases) {
        ASSERT_TRUE(load_room(c.ceil, c.ceil / 2));
        Clock clk;
        start(clk);
        ASSERT_NE(cur_cluster, nullptr);
        clk.step(0, 3);
        EXPECT_DOUBLE_EQ(view.z, c.z) << c.ceil;
        EXPECT_TRUE(groundfl) << c.ceil;
    }
}

TEST_F(Player, SteepFloorsPushAStandingPlayerWithoutGivingItSpeed) {
    struct Case {
        float a, b;
        double dx, dy;  // one step's displacement down the slope
    } cases[] = {
        {1, 0, -0.15, 0}, {0, 1, 0, -0.15}, {0.5f, 0, -0.12, 0}, {0.4f, 0, 0, 0}, {0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        KitLevel k;
        k.add_sector(0, kit_box(-500, -500, 500, 500), 0, 3000);
        k.clusters[0].sectors[0].floor_a = c.a;
        k.clusters[0].sectors[0].floor_b = c.b;
        k.startz = 250;
        ASSERT_TRUE(k.load());
        Clock clk;
        start(clk);
        double x = view.x, y = view.y;
        clk.step(0);
        EXPECT_NEAR(view.x - x, c.dx, 1e-6) << c.a << " " << c.b;
        EXPECT_NEAR(view.y - y, c.dy, 1e-6) << c.a << " " << c.b;
        EXPECT_EQ(v.x, 0);
        EXPECT_EQ(v.y, 0);
    }
}

TEST_F(Player, PlacementPutsALostEyeOnTheFloorOfTheSectorUnderIt) {
    KitLevel k;
    k.add_sector(0, kit_box(0, 0, 1000, 1000), 100, 900);
    k.startx = 500;
    k.starty = 500;
    k.startz = 5000;  // far above the ceiling: in no sector at first
    ASSERT_TRUE(k.load());
    EXPECT_EQ(cur_cluster, nullptr);
    player_reset_clock();
    groundfl = true;
    player_keys = 0;
    // The test of the first step still sees the eye at its old height, above
    // the ceiling, and fails; but the eye has been moved down to 150 above the
    // floor, where the next step finds it and lifts it to the standing height.
    player_idle(0);
    EXPECT_DOUBLE_EQ(view.z, 250);
    player_idle(5);
    ASSERT_EQ(cur_cluster, &map->clusters[0]);
    EXPECT_DOUBLE_EQ(view.z, 350);

    // A start outside every sector stays lost, and nothing breaks.
    k.startx = 5000;
    ASSERT_TRUE(k.load());
    player_reset_clock();
    player_idle(0);
    player_idle(5);
    EXPECT_EQ(cur_cluster, nullptr);
    EXPECT_EQ(view.x, 5000);
}

}  // namespace
