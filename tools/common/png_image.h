// Frames as PNG images: each pixel as the window shows it, the 16-bit 5-6-5
// pixel widened back to 8 bits per channel.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "common/frame_rgb.h"

namespace qtools {

// Encodes w x h RGB bytes (row by row, 3 bytes a pixel) as a PNG file's bytes.
// On failure returns false with the reason in *error.
bool encode_png(const unsigned char *rgb, int w, int h, std::vector<unsigned char> *png, std::string *error);

// A frame of palette indices encoded as the PNG the window's pixels make.
bool encode_frame_png(const unsigned char *frame, int w, int h, const unsigned char *pal,
                      std::vector<unsigned char> *png, std::string *error);

}  // namespace qtools
