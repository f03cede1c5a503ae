// The frame's size as the programs take it on their command lines: --size WxH.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace qtools {

// The frame when no size is asked for.
const int FRAME_DEFAULT_W = 320, FRAME_DEFAULT_H = 240;
// The sizes the renderer is made for, any aspect between them.
const int FRAME_MIN_W = 64, FRAME_MIN_H = 48, FRAME_MAX_W = 3840, FRAME_MAX_H = 2160;

// Reads WIDTHxHEIGHT, each a whole number of decimal digits within the sizes
// above. On failure returns false with one line (no newline) in *error:
// "--size: expected WIDTHxHEIGHT from 64x48 to 3840x2160, got 'S'".
bool parse_frame_size(const std::string &s, int *w, int *h, std::string *error);

// Bytes from one row of the rasterizer's frame to the next (draw_init): the
// width rounded up to a multiple of 4.
size_t frame_row(int w);

// The w x h frame's pixels row after row without the rows' padding: the frame
// itself when its rows have none, else a copy in *scratch.
const unsigned char *frame_packed(const unsigned char *frame, int w, int h, std::vector<unsigned char> *scratch);

}  // namespace qtools
