/*
 * Turns a frame of palette indices into RGB bytes by converting the 256 palette entries once and
 * looking each pixel up.
 */
#include "common/frame_rgb.h"

#include <cstddef>

#include "render/pixel16.h"

namespace qtools {

void pixel16_to_rgb(uint16_t p, unsigned char *rgb) {
    unsigned r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
    // For example, r5 = 16 gives 128 | 4 = 132.
    rgb[0] = (unsigned char)((r5 << 3) | (r5 >> 2));
    rgb[1] = (unsigned char)((g6 << 2) | (g6 >> 4));
    rgb[2] = (unsigned char)((b5 << 3) | (b5 >> 2));
}

std::vector<unsigned char> frame_rgb(const unsigned char *frame, int w, int h, const unsigned char *pal) {
    unsigned char table[256][3];
    for (int i = 0; i < 256; i++)
        pixel16_to_rgb(pixel16(pal, i), table[i]);
    std::vector<unsigned char> rgb((std::size_t)w * h * 3);
    // Reads w * h bytes back to back, so padded rows must go through frame_packed first.
    for (std::size_t i = 0; i < (std::size_t)w * h; i++) {
        const unsigned char *c = table[frame[i]];
        rgb[i * 3] = c[0];
        rgb[i * 3 + 1] = c[1];
        rgb[i * 3 + 2] = c[2];
    }
    return rgb;
}

}  // namespace qtools
