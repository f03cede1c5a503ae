/*
 * Turns 8-bit palette indices into 16-bit pixels two at a time, through a table with one 32-bit
 * entry per index pair. The table is static and rebuilt in place, so pointers from earlier
 * pixel_pairs calls see the new colours.
 */
#include "render/pixel16.h"

#include <cstring>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "pixels are stored little-endian through native 32-bit words");

uint16_t pixel16(const unsigned char *pal, int i) {
    const unsigned char *e = pal + 3 * i;
    // Each channel keeps its top five bits and bit 5 stays clear: 255, 255, 255 gives 0xFFDF.
    return (uint16_t)(((e[0] >> 3) << 11) | ((e[1] >> 3) << 6) | (e[2] >> 3));
}

namespace {
uint32_t pairs[65536];
unsigned char pairs_palette[768];
bool pairs_made;
}  // namespace

const uint32_t *pixel_pairs(const unsigned char *pal) {
    // Comparing contents, not the pointer, catches a palette edited in place.
    if (!pairs_made || std::memcmp(pairs_palette, pal, sizeof pairs_palette) != 0) {
        uint16_t one[256];
        for (int i = 0; i < 256; i++)
            one[i] = pixel16(pal, i);
        for (int b = 0; b < 256; b++)
            for (int a = 0; a < 256; a++)
                pairs[a | b << 8] = one[a] | (uint32_t)one[b] << 16;
        std::memcpy(pairs_palette, pal, sizeof pairs_palette);
        pairs_made = true;
    }
    return pairs;
}

void convert16(void *dst, const unsigned char *src, int n, const uint32_t *pairs) {
    unsigned char *d = static_cast<unsigned char *>(dst);
    int i = 0;
    // Four pairs a turn: two indices read as one little-endian 16-bit number
    // are the pair's table index.
    for (; i + 8 <= n; i += 8) {
        uint16_t k[4];
        std::memcpy(k, src + i, 8);
        uint32_t p[4] = {pairs[k[0]], pairs[k[1]], pairs[k[2]], pairs[k[3]]};
        std::memcpy(d + 2 * i, p, 16);
    }
    for (; i + 2 <= n; i += 2) {
        uint16_t k;
        std::memcpy(&k, src + i, 2);
        std::memcpy(d + 2 * i, &pairs[k], 4);
    }
    if (i < n) {
        // The last pixel of an odd n: index src[i] pairs it with colour 0, and the cast drops that
        // half.
        uint16_t p = (uint16_t)pairs[src[i]];
        std::memcpy(d + 2 * i, &p, 2);
    }
}
