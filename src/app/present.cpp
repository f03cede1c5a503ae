// The 8-bit frame goes to the screen through a table of screen pixels made
// from the palette: the same pixels as masking the top five bits of each
// colour out of the palette entry, two pixels a lookup, without touching the
// palette per pixel.
#include "app/present.h"

#include <algorithm>

#include "map/ttexture.h"
#include "render/pixel16.h"

uint16 palette_pixel(const unsigned char *pal, int i)
{
    return pixel16(pal, i);
}

void lineCpy(void *dst, const void *src, unsigned n)
{
    uint8 *d = static_cast<uint8 *>(dst);
    const uint8 *s = static_cast<const uint8 *>(src);
    for (unsigned i = 0; i + 1 < n; i += 2) {
        uint32 word = uint32(palette_pixel(palette, s[i])) | uint32(palette_pixel(palette, s[i + 1])) << 16;
        d[0] = uint8(word);
        d[1] = uint8(word >> 8);
        d[2] = uint8(word >> 16);
        d[3] = uint8(word >> 24);
        d += 4;
    }
}

void present_frame(const unsigned char *frame, uint32 w, uint32 h, const unsigned char *pal,
                   uint8 *bits, int32 row_bytes, uint32 pixel_bytes, const clipping_rect &bounds,
                   const clipping_rect *clip, int32 count)
{
    if (pixel_bytes != 2 || bits == nullptr || clip == nullptr || w == 0 || h == 0)
        return;
    const uint32_t *pairs = pixel_pairs(pal);
    // The frame's rectangle on the screen, in 64 bits so that no corner can overflow.
    int64 fx0 = bounds.left, fy0 = bounds.top;
    int64 fx1 = fx0 + int64(w) - 1, fy1 = fy0 + int64(h) - 1;
    for (int32 i = 0; i < count; i++) {
        const clipping_rect &r = clip[i];
        int64 x0 = std::max<int64>(r.left, fx0), x1 = std::min<int64>(r.right, fx1);
        int64 y0 = std::max<int64>(r.top, fy0), y1 = std::min<int64>(r.bottom, fy1);
        if (x0 > x1 || y0 > y1)
            continue;
        for (int64 y = y0; y <= y1; y++) {
            uint8 *dst = bits + y * row_bytes + x0 * 2;
            const uint8 *src = frame + (y - fy0) * int64(w) + (x0 - fx0);
            convert16(dst, src, int(x1 - x0 + 1), pairs);
        }
    }
}

int32 frame_ticks(bigtime_t start, bigtime_t now)
{
    return int32((now - start) / 4000);
}
