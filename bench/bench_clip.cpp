// Clip region work of one frame: a region of a few dozen trapezoids, and
// lines drawn into it, each cut open, clipped for its floor strip, ceiling
// strip and opening, and closed with the opening (a portal) or with an empty
// trapezoid (a solid wall). The argument switches the trapezoid free list.
#include "clip/tclip.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Line {
    float c, d;    // screen range
    float f1, f2;  // floor edge
    float c1, c2;  // ceiling edge
    float o1, o2;  // top of the opening
    bool solid;
};

struct Frame {
    std::vector<float> xs, tops, bots;
    std::vector<Line> lines;
};

Frame make_frame(unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0, 1);
    Frame f;
    float x = -160;
    while (x < 159) {
        x = std::min(159.0f, x + 4 + 14 * u(rng));
        f.xs.push_back(x);
        f.tops.push_back(60 + 60 * u(rng));
        f.bots.push_back(-60 - 59 * u(rng));
    }
    for (int i = 0; i < 40; i++) {
        Line l;
        float a = -160 + 319 * u(rng), w = 5 + 80 * u(rng);
        l.c = a;
        l.d = std::min(159.0f, a + w);
        if (l.d <= l.c)
            l.c = l.d - 5;
        l.f1 = -100 + 80 * u(rng);
        l.f2 = -100 + 80 * u(rng);
        l.c1 = 20 + 80 * u(rng);
        l.c2 = 20 + 80 * u(rng);
        l.o1 = l.f1 + (l.c1 - l.f1) * u(rng);
        l.o2 = l.f2 + (l.c2 - l.f2) * u(rng);
        l.solid = u(rng) < 0.6f;
        f.lines.push_back(l);
    }
    return f;
}

void run_frame(const Frame &f) {
    csegment = 1;
    Tclip r = {};
    r.xmin = -160;
    r.xmax = f.xs.back();
    r.ymin = -119;
    r.ymax = 120;
    Ttrap **tail = &r.traps;
    for (size_t i = 0; i < f.xs.size(); i++) {
        *tail = new Ttrap(f.xs[i], f.tops[i], f.bots[i], f.tops[i], f.bots[i], csegment, csegment + 1, nullptr);
        csegment += 2;
        tail = &(*tail)->next;
    }
    for (const Line &l : f.lines) {
        r.cut(l.c, l.d);
        Tmonotone floor, ceil, open;
        r.clip(l.c, l.d, l.f1, r.ymin, l.f2, r.ymin, &floor);
        r.clip(l.c, l.d, r.ymax, l.c1, r.ymax, l.c2, &ceil);
        r.clip(l.c, l.d, l.o1, l.f1, l.o2, l.f2, &open);
        benchmark::DoNotOptimize(floor.traps);
        benchmark::DoNotOptimize(ceil.traps);
        deltraps(floor.traps);
        deltraps(ceil.traps);
        Ttrap *mid;
        if (l.solid) {
            deltraps(open.traps);
            mid = new Ttrap(l.d, -119, 120, -119, 120, 0, 0, nullptr);
        } else {
            mid = open.traps;
        }
        Ttrap *last = mid;
        while (last->next)
            last = last->next;
        r.mid_last = last;
        r.restore(mid);
    }
    benchmark::DoNotOptimize(r.traps);
    deltraps(r.traps);
}

void BM_clip_frame(benchmark::State &state) {
    ttrap_pool = state.range(0) != 0;  // no trapezoid is alive between frames
    std::vector<Frame> frames;
    for (unsigned s = 0; s < 16; s++)
        frames.push_back(make_frame(s + 1));
    size_t n = 0, lines = 0;
    for (auto _ : state) {
        run_frame(frames[n++ % frames.size()]);
        lines += 40;
    }
    ttrap_pool = true;
    state.counters["lines/s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_clip_frame)->ArgName("pool")->Arg(0)->Arg(1);

}  // namespace
