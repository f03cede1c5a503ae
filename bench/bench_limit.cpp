// The machine's limit for a frame: every pixel of the 320 x 240 frame written
// once by the plainest texture span there is (16.16 fixed point u and v, per
// pixel one texel fetch, one store and two adds), then the whole frame turned
// into 16-bit pixels through a 256-entry table. No renderer can write a frame
// for less; the renderer's own cost is judged against this.
//
//   bench_limit                 Google Benchmark run: per_pixel counters
//   bench_limit --frames N      N frames of span and conversion, no timing, for
//                               counting instructions with callgrind (the two
//                               parts are the functions limit_spans and
//                               limit_convert; limit_convert_pairs is the
//                               conversion through a table of index pairs)
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

enum { W = 320, H = 240, TEX = 128 };

struct Scene {
    std::vector<unsigned char> frame, texels;
    std::vector<uint16_t> screen;
    uint16_t table[256];
    std::vector<uint32_t> pairs;  // two neighbours' pixels, by their two indices

    Scene() : frame(W * H), texels(TEX * TEX), screen(W * H), pairs(65536) {
        std::mt19937 rng(1);
        for (auto &t : texels)
            t = (unsigned char)rng();
        // A palette's 16-bit pixels: red 15..11, green 10..6, blue 4..0.
        for (int i = 0; i < 256; i++) {
            unsigned r = (unsigned)rng() & 255, g = (unsigned)rng() & 255, b = (unsigned)rng() & 255;
            table[i] = (uint16_t)(((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 3));
        }
        // Little-endian: the left pixel's index is the low byte, its pixel the low half.
        for (unsigned i = 0; i < 65536; i++)
            pairs[i] = table[i & 255] | (uint32_t)table[i >> 8] << 16;
    }
};

}  // namespace

// One span: n pixels from dst on, texel (u >> 16, v >> 16) wrapped to the
// texture, u and v stepping by du and dv. Unsigned 32-bit arithmetic, so the
// coordinates wrap like the renderer's.
__attribute__((noinline)) void limit_span(unsigned char *dst, int n, const unsigned char *tex, uint32_t u, uint32_t v,
                                          uint32_t du, uint32_t dv) {
    for (int i = 0; i < n; i++) {
        dst[i] = tex[((v >> 16) & (TEX - 1)) * TEX + ((u >> 16) & (TEX - 1))];
        u += du;
        v += dv;
    }
}

// A frame of spans as a floor seen from above would give: each row its own
// start and step (fixed per row, as a level floor's are), every pixel once.
__attribute__((noinline)) void limit_spans(unsigned char *frame, const unsigned char *tex) {
    for (int y = 0; y < H; y++) {
        uint32_t du = 0x6000 + 0x100 * (uint32_t)y, dv = 0x1800 + 0x40 * (uint32_t)y;
        limit_span(frame + y * W, W, tex, 0x12345u * (uint32_t)y, 0x54321u * (uint32_t)y, du, dv);
    }
}

// The frame's palette indices into 16-bit pixels, one table lookup each.
__attribute__((noinline)) void limit_convert(const unsigned char *frame, int n, const uint16_t *table, uint16_t *out) {
    for (int i = 0; i < n; i++)
        out[i] = table[frame[i]];
}

// The same conversion two pixels at a time: one 16-bit load of two indices,
// one lookup in a 65536-entry table of pixel pairs, one 32-bit store; four
// pairs per turn of the loop. n is a multiple of 8.
__attribute__((noinline)) void limit_convert_pairs(const unsigned char *frame, int n, const uint32_t *pairs,
                                                   uint16_t *out) {
    for (int i = 0; i < n; i += 8) {
        uint16_t a, b, c, d;
        std::memcpy(&a, frame + i, 2);
        std::memcpy(&b, frame + i + 2, 2);
        std::memcpy(&c, frame + i + 4, 2);
        std::memcpy(&d, frame + i + 6, 2);
        uint32_t pa = pairs[a], pb = pairs[b], pc = pairs[c], pd = pairs[d];
        std::memcpy(out + i, &pa, 4);
        std::memcpy(out + i + 2, &pb, 4);
        std::memcpy(out + i + 4, &pc, 4);
        std::memcpy(out + i + 6, &pd, 4);
    }
}

namespace {

// Time per pixel of the 320 x 240 frame, in seconds with an SI prefix (the
// same counter as the whole-frame benchmark's).
void per_pixel(benchmark::State &state) {
    using C = benchmark::Counter;
    state.counters["per_pixel"] = C(W * H, C::kIsIterationInvariantRate | C::kInvert);
    state.SetItemsProcessed(state.iterations() * W * H);
}

void BM_LimitSpans(benchmark::State &state) {
    static Scene s;
    for (auto _ : state) {
        limit_spans(s.frame.data(), s.texels.data());
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}
BENCHMARK(BM_LimitSpans);

void BM_LimitConvert(benchmark::State &state) {
    static Scene s;
    limit_spans(s.frame.data(), s.texels.data());
    for (auto _ : state) {
        limit_convert(s.frame.data(), W * H, s.table, s.screen.data());
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}
BENCHMARK(BM_LimitConvert);

void BM_LimitConvertPairs(benchmark::State &state) {
    static Scene s;
    limit_spans(s.frame.data(), s.texels.data());
    for (auto _ : state) {
        limit_convert_pairs(s.frame.data(), W * H, s.pairs.data(), s.screen.data());
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}
BENCHMARK(BM_LimitConvertPairs);

// Both, as a frame of the viewer has them.
void BM_LimitFrame(benchmark::State &state) {
    static Scene s;
    for (auto _ : state) {
        limit_spans(s.frame.data(), s.texels.data());
        limit_convert(s.frame.data(), W * H, s.table, s.screen.data());
        benchmark::ClobberMemory();
    }
    per_pixel(state);
}
BENCHMARK(BM_LimitFrame);

// Frames with no clock, for an instruction count; the checksum keeps the work.
int count_frames(const char *arg) {
    char *end = nullptr;
    long n = std::strtol(arg, &end, 10);
    if (!*arg || *end || n < 1 || n > 1000000) {
        std::fprintf(stderr,
                     "bench_limit: --frames: expected a count of frames from 1 to "
                     "1000000, got '%s'\n",
                     arg);
        return 2;
    }
    Scene s;
    std::vector<uint16_t> check(W * H);
    uint32_t sum = 0;
    for (long f = 0; f < n; f++) {
        limit_spans(s.frame.data(), s.texels.data());
        limit_convert(s.frame.data(), W * H, s.table, s.screen.data());
        limit_convert_pairs(s.frame.data(), W * H, s.pairs.data(), check.data());
        if (check != s.screen) {
            std::fprintf(stderr, "bench_limit: the pair table converts differently\n");
            return 1;
        }
        sum = sum * 31 + s.screen[(size_t)(f * 7919) % (W * H)];
    }
    std::printf("frames=%ld pixels=%d checksum=%08x\n", n, W * H, sum);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--frames") == 0) {
        if (argc != 3) {
            std::fprintf(stderr, "usage: bench_limit --frames N\n");
            return 2;
        }
        return count_frames(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
