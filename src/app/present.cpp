// The 8-bit frame goes to the screen through a table of screen pixels made
// from the palette: the same pixels as masking the top five bits of each
// colour out of the palette entry, two pixels a lookup, without touching the
// palette per pixel.
#include "app/present.h"

#include <algorithm>
#include <vector>

#include "map/ttexture.h"
#include "render/pixel16.h"

uint16 palette_pixel(const unsigned char *pal, int i) { return pixel16(pal, i); }

void lineCpy(void *dst, const void *src, unsigned n) {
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

void present_frame(const unsigned char *frame, uint32 w, uint32 h, const unsigned char *pal, uint8 *bits,
                   int32 row_bytes, uint32 pixel_bytes, const clipping_rect &bounds, const clipping_rect *clip,
                   int32 count) {
    present_scaled(frame, w, h, w, 1, pal, bits, row_bytes, pixel_bytes, bounds.left, bounds.top, clip, count);
}

void present_scaled(const unsigned char *frame, uint32 w, uint32 h, size_t row, uint32 f, const unsigned char *pal,
                    uint8 *bits, int32 row_bytes, uint32 pixel_bytes, int32 left, int32 top, const clipping_rect *clip,
                    int32 count) {
    if (pixel_bytes != 2 || bits == nullptr || clip == nullptr || w == 0 || h == 0 || f == 0)
        return;
    const uint32_t *pairs = pixel_pairs(pal);
    // One frame row blown up f times, made once for the f screen rows it
    // covers; kept from frame to frame.
    static thread_local std::vector<uint16> wide;
    if (f > 1)
        wide.resize(size_t(w) * f);
    // The picture's rectangle on the screen, in 64 bits so that no corner can overflow.
    int64 fx0 = left, fy0 = top;
    int64 fx1 = fx0 + int64(w) * f - 1, fy1 = fy0 + int64(h) * f - 1;
    for (int32 i = 0; i < count; i++) {
        const clipping_rect &r = clip[i];
        int64 x0 = std::max<int64>(r.left, fx0), x1 = std::min<int64>(r.right, fx1);
        int64 y0 = std::max<int64>(r.top, fy0), y1 = std::min<int64>(r.bottom, fy1);
        if (x0 > x1 || y0 > y1)
            continue;
        int64 made = -1;  // the frame row now in wide
        for (int64 y = y0; y <= y1; y++) {
            uint8 *dst = bits + y * row_bytes + x0 * 2;
            int64 sy = (y - fy0) / f;
            if (f == 1) {
                convert16(dst, frame + sy * int64(row) + (x0 - fx0), int(x1 - x0 + 1), pairs);
                continue;
            }
            if (sy != made) {
                const unsigned char *src = frame + sy * int64(row);
                for (uint32 x = 0; x < w; x++) {
                    uint16 p = uint16(pairs[src[x]]);
                    std::fill_n(&wide[size_t(x) * f], f, p);
                }
                made = sy;
            }
            // Little-endian pixels, as convert16 stores them.
            const uint16 *from = &wide[size_t(x0 - fx0)];
            for (int64 x = 0; x <= x1 - x0; x++) {
                dst[2 * x] = uint8(from[x]);
                dst[2 * x + 1] = uint8(from[x] >> 8);
            }
        }
    }
}

frame_place place_frame(uint32 w, uint32 h, const clipping_rect &bounds) {
    int64 bw = int64(bounds.right) - bounds.left + 1, bh = int64(bounds.bottom) - bounds.top + 1;
    int64 f = 1;
    if (w > 0 && h > 0)
        f = std::max<int64>(1, std::min(bw / w, bh / h));
    frame_place p;
    p.factor = uint32(f);
    // Halved downwards either way: an odd leftover puts the frame half a
    // pixel to the top left of the centre, whether it is smaller or larger.
    auto half = [](int64 d) { return d >= 0 ? d / 2 : -((-d + 1) / 2); };
    p.left = int32(bounds.left + half(bw - f * int64(w)));
    p.top = int32(bounds.top + half(bh - f * int64(h)));
    return p;
}

int32 frame_ticks(bigtime_t start, bigtime_t now) { return int32((now - start) / 4000); }
