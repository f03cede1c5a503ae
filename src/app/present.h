// Showing the 8-bit frame on the 16-bit screen, and the frame loop's clock.
#pragma once
#include <cstddef>

#include "platform/DirectWindow.h"

// The screen pixel of palette entry i: red in bits 15..11, green in 10..6,
// blue in 4..0, bit 5 clear; each the entry's top five bits.
uint16 palette_pixel(const unsigned char *pal, int i);

// Converts n palette indices (n even) into n little-endian screen pixels
// through the palette, two pixels to a 32-bit word, the left one first.
void lineCpy(void *dst, const void *src, unsigned n);

// Writes the w x h frame with its top-left pixel at the top-left of bounds
// (screen coordinates) into the screen at bits, but only the pixels that lie
// inside one of the count rectangles of clip. Only 16-bit screens are served:
// nothing is written when pixel_bytes is not 2.
void present_frame(const unsigned char *frame, uint32 w, uint32 h, const unsigned char *pal, uint8 *bits,
                   int32 row_bytes, uint32 pixel_bytes, const clipping_rect &bounds, const clipping_rect *clip,
                   int32 count);

// As present_frame, for a frame whose rows lie row bytes apart (row >= w, as
// the rasterizer pads them), with every frame pixel blown up to a square of
// f x f screen pixels: the f*w x f*h picture has its top-left pixel at
// (left, top).
void present_scaled(const unsigned char *frame, uint32 w, uint32 h, size_t row, uint32 f, const unsigned char *pal,
                    uint8 *bits, int32 row_bytes, uint32 pixel_bytes, int32 left, int32 top, const clipping_rect *clip,
                    int32 count);

// Where the w x h frame goes in the content bounds: the largest whole factor
// at which it fits (at least 1), centred (a leftover odd pixel on the right
// and at the bottom). A frame larger than the bounds is centred too, cut
// evenly on every side.
struct frame_place {
    uint32 factor;
    int32 left, top;
};
frame_place place_frame(uint32 w, uint32 h, const clipping_rect &bounds);

// Whole 4-millisecond ticks from start to now (microseconds).
int32 frame_ticks(bigtime_t start, bigtime_t now);
