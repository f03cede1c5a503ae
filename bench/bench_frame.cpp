// Whole frames, from the screen region to the last pixel: the default level at
// fixed poses, and small built levels looking through a chain of portals, down
// a long hall of many sectors, and at a wall from up close. Reports the time of
// a frame (the Time column, and per_frame) and the time per pixel of the
// 320 x 240 frame (per_pixel), both in seconds with their SI prefix.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "map/map.h"
#include "player/collide.h"
#include "render/draw.h"
#include "render/geom.h"
// The test kit's small levels, built in memory.
#include "levelkit.h"

namespace {

enum { W = 320, H = 240 };
unsigned char frame[W * H];

struct Pose {
    const char *name;
    double x, y, z;
    float pitch, roll, heading;
};

// Puts the eye at the pose and finds its cluster and sector by the 3-D inside
// test, a later sector replacing an earlier one.
bool place(const Pose &p) {
    setscreensize(W, H);
    setviewpoint(p.x, p.y, p.z, p.pitch, p.roll, p.heading);
    return locate_eye();
}

void run_frames(benchmark::State &state, const Pose &p) {
    if (!place(p)) {
        state.SkipWithError("the pose lies in no sector");
        return;
    }
    draw_init(frame, W, H);
    for (auto _ : state) {
        draw_init(frame, W, H);
        map_draw();
        benchmark::DoNotOptimize(frame[W * H / 2]);
        benchmark::ClobberMemory();
    }
    using C = benchmark::Counter;
    state.counters["per_frame"] = C(1, C::kIsIterationInvariantRate | C::kInvert);
    state.counters["per_pixel"] = C(W * H, C::kIsIterationInvariantRate | C::kInvert);
}

// The default level, compiled beside the programs.
const Pose default_poses[] = {
    {"start, through two doors", 3000, 250, 250, 0, 0, 0},
    {"down the south hall", 150, 500, 250, 0, 0, (float)(-M_PI / 2)},
    {"at a wall up close", 3000, 101, 250, 0, 0, (float)M_PI},
    {"the court, pitched and rolled", 3000, 1500, 250, 0.4f, 0.3f, 1.2f},
    {"the great hall", 3000, 5300, 570, -0.2f, 0, 0},
};

void default_level(benchmark::State &state, const Pose &p) {
    if (!map_init(QUORL_BIN_DIR "/level.boo")) {
        state.SkipWithError("no default level at " QUORL_BIN_DIR "/level.boo (build the levels target)");
        return;
    }
    run_frames(state, p);
}

// Rooms 1000 x 1000 in a row up +y, each its own cluster, joined by door
// sectors 200 wide: a hole into the door, a portal out of it into the next room.
KitLevel portal_chain(int rooms) {
    KitLevel k;
    for (int i = 0; i < rooms; i++) {
        double y = i * 1200.0;
        k.add_sector(
            i,
            {{0, y}, {0, y + 1000}, {400, y + 1000}, {600, y + 1000}, {1000, y + 1000}, {1000, y}, {600, y}, {400, y}},
            0, 500);
        if (i + 1 < rooms)
            k.add_sector(i, kit_box(400, y + 1000, 600, y + 1200), 0, 400);
    }
    k.link();
    return k;
}

// A hall 600 wide and 20000 long in 40 sectors of one cluster, every second
// one with a pillar, their floors stepping up and down a little.
KitLevel long_hall() {
    KitLevel k;
    for (int i = 0; i < 40; i++) {
        double y = i * 500.0, f = (i % 3) * 20.0;
        int s = k.add_sector(0, kit_box(-300, y, 300, y + 500), f, 600 + f);
        if (i % 2)
            k.add_pillar(0, s, kit_box(-40, y + 200, 40, y + 280));
    }
    k.link();
    return k;
}

struct KitCase {
    const char *name;
    KitLevel (*make)();
    Pose pose;
};

const KitCase kit_cases[] = {
    {"through a chain of portals", [] { return portal_chain(8); }, {"", 500, 300, 250, 0, 0, 0}},
    {"down a long hall", long_hall, {"", 100, 50, 250, 0, 0, 0.02f}},
    {"at a wall up close", long_hall, {"", 0, 19999, 250, 0, 0, 0}},
    {"down a long hall, pitched and rolled", long_hall, {"", -100, 50, 250, 0.3f, -0.4f, -0.05f}},
};

void kit_level(benchmark::State &state, const KitCase &kc) {
    if (!kc.make().load()) {
        state.SkipWithError("the built level does not load");
        return;
    }
    run_frames(state, kc.pose);
}

const bool registered = [] {
    for (const Pose &p : default_poses)
        benchmark::RegisterBenchmark((std::string("frame/default level/") + p.name).c_str(), default_level, p);
    for (const KitCase &kc : kit_cases)
        benchmark::RegisterBenchmark((std::string("frame/built level/") + kc.name).c_str(), kit_level, kc);
    return true;
}();

}  // namespace
