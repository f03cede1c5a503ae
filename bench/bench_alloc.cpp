// Heap allocations in the steady state of a frame. Every global operator new
// of this program is counted; after a warm-up, frames of the default level are
// rendered from fixed poses (draw_init then map_draw, as the frame loop does)
// and the counters give the allocations and bytes per frame. A player step per
// frame is counted the same way.
//
//   bench_alloc                        Google Benchmark run: allocs_per_frame,
//                                      bytes_per_frame counters
//   bench_alloc --peak-rss CMD ARGS... runs CMD and prints its peak resident
//                                      memory (getrusage), then exits with its
//                                      status
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "map/map.h"
#include "player/collide.h"
#include "player/player.h"
#include "render/draw.h"
#include "render/geom.h"

// The replacements below pair malloc with free underneath new and delete; the
// compiler sees only free called on what new returned.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
long alloc_count = 0, alloc_bytes = 0;

void *counted(std::size_t n) {
    alloc_count++;
    alloc_bytes += (long)n;
    return std::malloc(n ? n : 1);
}
}  // namespace

void *operator new(std::size_t n) {
    if (void *p = counted(n))
        return p;
    throw std::bad_alloc();
}
void *operator new[](std::size_t n) {
    if (void *p = counted(n))
        return p;
    throw std::bad_alloc();
}
void *operator new(std::size_t n, const std::nothrow_t &) noexcept { return counted(n); }
void *operator new[](std::size_t n, const std::nothrow_t &) noexcept { return counted(n); }
void operator delete(void *p) noexcept { std::free(p); }
void operator delete[](void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
void operator delete[](void *p, std::size_t) noexcept { std::free(p); }

namespace {

enum { W = 320, H = 240, WARMUP = 20 };
unsigned char frame[W * H];

struct Pose {
    const char *name;
    double x, y, z;
    float pitch, roll, heading;
};

const Pose poses[] = {
    {"start", 3000, 250, 250, 0, 0, 0},
    {"south_hall", 150, 500, 250, 0, 0, (float)(-M_PI / 2)},
    {"court_pitched_rolled", 3000, 1500, 250, 0.4f, 0.3f, 1.2f},
    {"great_hall", 3000, 5300, 570, -0.2f, 0, 0},
    {"stairs", 5500, 1200, 250, 0.3f, 0, 0},
};

bool load_default(benchmark::State &state) {
    if (map || map_init(QUORL_BIN_DIR "/level.boo"))
        return true;
    state.SkipWithError("no default level at " QUORL_BIN_DIR "/level.boo (build the levels target)");
    return false;
}

// Puts the eye at the pose; its cluster and sector by the 3-D inside test, a
// later sector replacing an earlier one.
bool place(const Pose &p) {
    setscreensize(W, H);
    setviewpoint(p.x, p.y, p.z, p.pitch, p.roll, p.heading);
    return locate_eye();
}

void report(benchmark::State &state, long count, long bytes) {
    using C = benchmark::Counter;
    state.counters["allocs_per_frame"] = C((double)count, C::kAvgIterations);
    state.counters["bytes_per_frame"] = C((double)bytes, C::kAvgIterations);
}

// A whole frame as the frame loop draws it: draw_init, then map_draw.
void BM_AllocFrame(benchmark::State &state) {
    const Pose &p = poses[state.range(0)];
    state.SetLabel(p.name);
    if (!load_default(state))
        return;
    if (!place(p)) {
        state.SkipWithError("the pose lies in no sector");
        return;
    }
    for (int i = 0; i < WARMUP; i++) {
        draw_init(frame, W, H);
        map_draw();
    }
    long count = alloc_count, bytes = alloc_bytes;
    for (auto _ : state) {
        draw_init(frame, W, H);
        map_draw();
        benchmark::ClobberMemory();
    }
    report(state, alloc_count - count, alloc_bytes - bytes);
}
BENCHMARK(BM_AllocFrame)->DenseRange(0, sizeof poses / sizeof poses[0] - 1);

// map_draw alone, the row table left as it is.
void BM_AllocMapDraw(benchmark::State &state) {
    const Pose &p = poses[state.range(0)];
    state.SetLabel(p.name);
    if (!load_default(state))
        return;
    if (!place(p)) {
        state.SkipWithError("the pose lies in no sector");
        return;
    }
    draw_init(frame, W, H);
    for (int i = 0; i < WARMUP; i++)
        map_draw();
    long count = alloc_count, bytes = alloc_bytes;
    for (auto _ : state) {
        map_draw();
        benchmark::ClobberMemory();
    }
    report(state, alloc_count - count, alloc_bytes - bytes);
}
BENCHMARK(BM_AllocMapDraw)->DenseRange(0, sizeof poses / sizeof poses[0] - 1);

// A player step per frame, walking round in circles in the south hall.
void BM_AllocPlayerStep(benchmark::State &state) {
    if (!load_default(state))
        return;
    player_init(map->startx, map->starty, map->startz);
    cur_cluster = nullptr;
    player_reset_clock();
    player_keys = KEY_FORWARD | KEY_TURN_LEFT;
    long t = 0;
    for (int i = 0; i < WARMUP; i++, t += 5)
        player_idle(t);
    long count = alloc_count, bytes = alloc_bytes;
    for (auto _ : state) {
        player_idle(t);
        t += 5;
        benchmark::ClobberMemory();
    }
    player_keys = 0;
    report(state, alloc_count - count, alloc_bytes - bytes);
}
BENCHMARK(BM_AllocPlayerStep);

// Runs argv[0] with its arguments, waits for it and prints its peak resident
// memory as the kernel counted it.
int peak_rss(char **argv) {
    pid_t pid = fork();
    if (pid < 0) {
        std::fprintf(stderr, "bench_alloc: cannot fork: %s\n", std::strerror(errno));
        return 1;
    }
    if (pid == 0) {
        execvp(argv[0], argv);
        std::fprintf(stderr, "bench_alloc: cannot run '%s': %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    int status = 0;
    struct rusage ru;
    if (wait4(pid, &status, 0, &ru) < 0) {
        std::fprintf(stderr, "bench_alloc: cannot wait for '%s': %s\n", argv[0], std::strerror(errno));
        return 1;
    }
    std::fflush(stdout);
    std::printf("peak_rss_kib=%ld\n", ru.ru_maxrss);
    if (WIFSIGNALED(status)) {
        std::fprintf(stderr, "bench_alloc: '%s' ended by signal %d\n", argv[0], WTERMSIG(status));
        return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--peak-rss") == 0) {
        if (argc < 3) {
            std::fprintf(stderr, "usage: bench_alloc --peak-rss COMMAND [ARGS...]\n");
            return 2;
        }
        return peak_rss(argv + 2);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    map_done();
    draw_done();
    return 0;
}
