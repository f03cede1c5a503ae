// Every frame of the scripted walks, pixel for pixel: a 64-bit hash of each
// frame of the default level's tour and of the grid tour on three grid sizes,
// against the hashes kept in tests/frame_hashes/, with every set of span
// routines the machine runs (draw_spansets). A change that alters any
// pixel of any frame fails here, with the first frame that differs.
//
// When the pixels are meant to change, refresh the expectations deliberately
// and commit them with the change that alters the pixels:
//   QUORL_FRAME_HASHES=write build/bin/test_frame_hash
// (it rewrites tests/frame_hashes/*.txt in the source tree from the first set
// of span routines and checks the other sets against them).
#include <gtest/gtest.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "keyscript.h"
#ifndef QUORL_GRID_DIR
#include "level.h"
#endif
#include "map/map.h"
#include "player/collide.h"
#include "player/player.h"
#include "render/draw.h"
#include "render/geom.h"

namespace {

enum { W = 320, H = 240 };
const long FRAME_TICKS = 5;  // as quorl-shot steps the player

// A fast 64-bit hash of the frame, eight bytes a step.
uint64_t frame_hash(const unsigned char *p, size_t n) {
    uint64_t h = 0x243f6a8885a308d3ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        h = (h ^ w) * 0x9e3779b97f4a7c15ull;
        h ^= h >> 29;
    }
    for (; i < n; i++)
        h = (h ^ p[i]) * 0x100000001b3ull;
    h ^= h >> 32;
    return h;
}

std::string source(const std::string &rel) { return std::string(QUORL_SOURCE_DIR) + "/" + rel; }

// Walks the player through the level LOAD loads with SCRIPT as quorl-shot
// --play does and hashes every frame, drawn with each set of span routines
// this machine runs (one list of hashes per set, in the order of
// draw_spansets).
std::vector<std::vector<uint64_t>> walk_hashes(const std::function<bool()> &load, const std::string &what,
                                               const std::string &script) {
    std::vector<std::string> sets = draw_spansets();
    std::string in_use = draw_spans();
    std::vector<std::vector<uint64_t>> out(sets.size());
    KeyScript keys;
    std::string error;
    EXPECT_TRUE(load_keyscript(script, &keys, &error)) << error;
    setscreensize(W, H);
    EXPECT_TRUE(load()) << what << ": " << map_error();
    if (!map)
        return out;
    // A fresh process's player: map_init places it; these persist otherwise.
    groundfl = true;
    jumpfl = false;
    player_reset_clock();
    std::vector<unsigned char> frame((size_t)W * H);
    for (long t = 0; t <= keys.last_tick(); t += FRAME_TICKS) {
        player_keys = keys.keys_at(t);
        player_idle(t);
        for (size_t i = 0; i < sets.size(); i++) {
            draw_setspans(sets[i].c_str());
            std::fill(frame.begin(), frame.end(), 0);
            draw_init(frame.data(), W, H);
            map_draw();
            out[i].push_back(frame_hash(frame.data(), frame.size()));
        }
    }
    draw_setspans(in_use.c_str());
    player_keys = 0;
    draw_done();
    map_done();
    return out;
}

std::string expect_path(const std::string &name) { return source("tests/frame_hashes/" + name + ".txt"); }

std::vector<uint64_t> read_hashes(const std::string &path) {
    std::vector<uint64_t> out;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        out.push_back(std::strtoull(line.c_str(), nullptr, 16));
    }
    return out;
}

bool write_hashes(const std::string &path, const std::string &what, const std::vector<uint64_t> &h) {
    std::string tmp = path + ".tmp";
    std::FILE *f = std::fopen(tmp.c_str(), "w");
    if (!f)
        return false;
    std::fprintf(f, "# %s: one hash a frame (tests/test_frame_hash.cpp)\n", what.c_str());
    for (uint64_t x : h)
        std::fprintf(f, "%016" PRIx64 "\n", x);
    bool ok = std::fflush(f) == 0 && !std::ferror(f);
    ok = std::fclose(f) == 0 && ok;
    return ok && std::rename(tmp.c_str(), path.c_str()) == 0;
}

// Walks whose expectations this run has written already: the other sets of
// span routines are then checked against them.
std::map<std::string, bool> refreshed;

bool refreshing() {
    const char *e = std::getenv("QUORL_FRAME_HASHES");
    return e && std::strcmp(e, "write") == 0;
}

void check_frames(const std::string &name, const std::string &what, const std::vector<uint64_t> &got);

// Compares one walk's hashes, from every set of span routines, with the kept
// ones, or keeps them when refreshing (all sets agreeing).
void check_walk(const std::string &name, const std::string &what, const std::vector<std::vector<uint64_t>> &sets) {
    ASSERT_FALSE(sets.empty());
    std::vector<std::string> names = draw_spansets();
    for (size_t i = 0; i < sets.size(); i++) {
        SCOPED_TRACE(names[i] + " spans");
        check_frames(name, what, sets[i]);
    }
}

void check_frames(const std::string &name, const std::string &what, const std::vector<uint64_t> &got) {
    ASSERT_FALSE(got.empty());
    std::string path = expect_path(name);
    if (refreshing() && !refreshed[name]) {
        ASSERT_TRUE(write_hashes(path, what, got)) << "cannot write " << path << ": " << std::strerror(errno);
        refreshed[name] = true;
        return;
    }
    std::vector<uint64_t> want = read_hashes(path);
    ASSERT_EQ(want.size(), got.size()) << path << " holds " << want.size() << " frames, the walk made " << got.size();
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i] && differ++ == 0)
            first = i;
    EXPECT_EQ(differ, 0u) << what << ": " << differ << " of " << got.size() << " frames differ, the first is frame "
                          << first << " (tick " << first * FRAME_TICKS << "); if the pixels are meant to change, "
                          << "refresh with QUORL_FRAME_HASHES=write build/bin/test_frame_hash";
}

// A generated grid level, compiled in memory as `quorl-level grid N` makes it.
// A build without the level compiler (WebAssembly under node) has the native
// quorl-level make the same levels at build time, as QUORL_GRID_DIR/gridN.boo.
void check_grid(int n) {
    std::string name = "grid " + std::to_string(n);
#ifdef QUORL_GRID_DIR
    std::string file = std::string(QUORL_GRID_DIR) + "/grid" + std::to_string(n) + ".boo";
    std::vector<std::vector<uint64_t>> got =
        walk_hashes([&] { return map_init(file.c_str()); }, file, source("levels/grid_tour.keys"));
#else
    qlevel::Compiled level = qlevel::compile(qlevel::grid_source(n), name, ".");
    std::vector<std::vector<uint64_t>> got = walk_hashes(
        [&] { return map_init_memory(level.bytes.data(), level.bytes.size()); }, name, source("levels/grid_tour.keys"));
#endif
    check_walk("grid" + std::to_string(n), name + ", levels/grid_tour.keys", got);
}

TEST(FrameHash, DefaultLevelTour) {
    std::string level = std::string(QUORL_BIN_DIR) + "/level.boo";
    std::vector<std::vector<uint64_t>> got =
        walk_hashes([&] { return map_init(level.c_str()); }, level, source("levels/tour.keys"));
    check_walk("tour", "default level, levels/tour.keys", got);
}

TEST(FrameHash, Grid4Tour) { check_grid(4); }
TEST(FrameHash, Grid58Tour) { check_grid(58); }
TEST(FrameHash, Grid100Tour) { check_grid(100); }

// The hash itself: every byte and its place count.
TEST(FrameHash, HashSeesEveryByte) {
    std::vector<unsigned char> a((size_t)W * H, 7);
    uint64_t h0 = frame_hash(a.data(), a.size());
    for (size_t i : {size_t(0), size_t(5), size_t(W * H / 2), size_t(W * H - 1)}) {
        a[i] ^= 1;
        EXPECT_NE(frame_hash(a.data(), a.size()), h0) << "byte " << i;
        a[i] ^= 1;
    }
    // Two bytes exchanged.
    a[0] = 1;
    a[1] = 2;
    uint64_t h1 = frame_hash(a.data(), a.size());
    std::swap(a[0], a[1]);
    EXPECT_NE(frame_hash(a.data(), a.size()), h1);
}

}  // namespace
