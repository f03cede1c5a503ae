// Frames as PNG images: each pixel as the window shows it, the 16-bit 5-6-5
// pixel widened back to 8 bits per channel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qtools {

// The 16-bit pixel widened back to 8 bits per channel, repeating the top bits
// into the low ones so that full intensity stays 255.
void pixel16_to_rgb(uint16_t p, unsigned char *rgb);

// A w x h frame of palette indices as RGB bytes, through the window's 16-bit
// pixels of the 768-byte palette pal.
std::vector<unsigned char> frame_rgb(const unsigned char *frame, int w, int h,
                                     const unsigned char *pal);

// Encodes w x h RGB bytes (row by row, 3 bytes a pixel) as a PNG file's bytes.
// On failure returns false with the reason in *error.
bool encode_png(const unsigned char *rgb, int w, int h, std::vector<unsigned char> *png,
                std::string *error);

// A frame of palette indices encoded as the PNG the window's pixels make.
bool encode_frame_png(const unsigned char *frame, int w, int h, const unsigned char *pal,
                      std::vector<unsigned char> *png, std::string *error);

}  // namespace qtools
