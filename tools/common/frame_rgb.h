// The frame's pixels as the window shows them: the 16-bit 5-6-5 pixel of each
// palette index widened back to 8 bits per channel. Shared by the PNG encoder
// and the web page's screenshots, which have no PNG library of their own.
#pragma once
#include <cstdint>
#include <vector>

namespace qtools {

// The 16-bit pixel widened back to 8 bits per channel, repeating the top bits
// into the low ones so that full intensity stays 255.
void pixel16_to_rgb(uint16_t p, unsigned char *rgb);

// A w x h frame of palette indices as RGB bytes, through the window's 16-bit
// pixels of the 768-byte palette pal.
std::vector<unsigned char> frame_rgb(const unsigned char *frame, int w, int h, const unsigned char *pal);

}  // namespace qtools
