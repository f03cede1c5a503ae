// The span routines over a whole 320 x 240 frame: a level floor (one division
// per span), a wall at an angle (one division per pixel) and a wall seen
// square-on (one division per span). The counter ns_per_pixel is CPU time per
// written pixel.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "map/ttexture.h"
#include "render/draw.h"
#include "render/geom.h"

namespace {

const int W = 320, H = 240;

struct Scene {
    std::vector<unsigned char> frame, texels;
    Scene() : frame(W * H), texels(128 * 128) {
        std::mt19937 rng(1);
        for (auto &t : texels)
            t = (unsigned char)rng();
        textures[0].xsize = textures[0].ysize = 128;
        textures[0].pixels = texels.data();
        ntextures = 1;
        setscreensize(W, H);
        setviewpoint(0, 0, 0, 0, 0, 0);
        draw_init(frame.data(), W, H);
    }
};

void fullscreen(benchmark::State &state, Tvector o, Tvector u, Tvector w, void (*expect)(int, int, int)) {
    static Scene scene;
    setdrawdata(&o, &u, &w);
    setdrawtexture(0);
    if (drawline != expect) {
        state.SkipWithError("the plane chose the other span routine");
        return;
    }
    float xs[4] = {0, 0, W - 1, W - 1}, ys[4] = {0, H - 1, H - 1, 0};
    for (auto _ : state) {
        drawpolyhor(xs, ys, 4);
        benchmark::ClobberMemory();
    }
    // A rate of 1e-9 "items" per pixel, inverted: nanoseconds per pixel.
    state.counters["ns_per_pixel"] =
        benchmark::Counter(1e-9 * W * H, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations() * W * H);
}

// The eye 100 above a level floor, looking down steeply so that the floor
// fills the frame: the pitch turns the plane but keeps its depth constant
// along each row.
void BM_FloorFullScreen(benchmark::State &state) {
    setviewpoint(0, 0, 100, 1.2f, 0, 0);
    Tvector o = {0, 0, 100}, u = {512, 0, 0}, w = {0, -512, 0};
    rotateyxv(&o);
    rotateyxv(&u);
    rotateyxv(&w);
    setviewpoint(0, 0, 0, 0, 0, 0);
    fullscreen(state, o, u, w, drawlinehor);
}

// A wall 200 ahead turned 30 degrees away: its depth changes along every row.
void BM_WallAngledFullScreen(benchmark::State &state) {
    double a = 30 * 3.14159265358979323846 / 180;
    fullscreen(state, {0, 200, 0}, {512 * std::cos(a), 512 * std::sin(a), 0}, {0, 0, 512}, drawlinetilt);
}

void BM_WallSquareFullScreen(benchmark::State &state) {
    fullscreen(state, {0, 200, 0}, {512, 0, 0}, {0, 0, 512}, drawlinehor);
}

}  // namespace

BENCHMARK(BM_FloorFullScreen);
BENCHMARK(BM_WallAngledFullScreen);
BENCHMARK(BM_WallSquareFullScreen);
