// The 16-bit screen pixels of the 8-bit frame: red in bits 15..11, green in
// 10..6, bit 5 always clear, blue in 4..0, each the top five bits of the
// palette entry's colour. Pixels are stored little-endian, left pixel first.
#pragma once
#include <cstdint>

uint16_t pixel16(const unsigned char *pal, int i);

// The pixels of every pair of neighbouring indices: entry a | b << 8 holds
// pixel16(a) | pixel16(b) << 16, the two pixels as they lie in memory. One
// lookup and one 32-bit store then convert two pixels. The table is kept and
// made again only when the palette changes.
const uint32_t *pixel_pairs(const unsigned char *pal);

// Converts n palette indices at src into n pixels at dst (any n, any alignment).
void convert16(void *dst, const unsigned char *src, int n, const uint32_t *pairs);
