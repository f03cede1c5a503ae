// Feeds each input to the loader as a level file held in memory, and every
// level that loads to the player and the renderer for a few frames: no input
// may crash, read or write out of bounds, leak, or let a frame write outside
// its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "clip/ttrap.h"
#include "map/map.h"
#include "player/player.h"
#include "render/draw.h"
#include "render/geom.h"

enum { W = 320, H = 240, GUARD = 4096 };
static unsigned char frame[GUARD + W * H + GUARD];

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    setscreensize(W, H);
    if (!map_init_memory(data, size))
        return 0;

    std::memset(frame, 0xA5, sizeof frame);
    player_reset_clock();
    player_keys = 0x2001;  // walk forward, running, to reach lines and portals
    for (long t = 0; t <= 40; t += 5) {
        player_idle(t);
        draw_init(frame + GUARD, W, H);
        int before = total_traps;
        map_draw();
        if (total_traps != before)
            std::abort();
    }
    player_keys = 0;
    for (int i = 0; i < GUARD; i++)
        if (frame[i] != 0xA5 || frame[GUARD + W * H + i] != 0xA5)
            std::abort();
    map_done();
    freetextures();
    draw_done();
    return 0;
}
