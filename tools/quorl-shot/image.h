// Frames written as images: PGM of the raw palette indices, or PNG of the
// colours the window shows.
#pragma once
#include <cstdint>
#include <string>

enum class ImageKind { none, pgm, png };

// The kind named by a file's extension (.pgm or .png, any case).
ImageKind image_kind(const std::string &path);

// Writes a w x h frame of palette indices to path as a whole (a temporary file
// renamed into place, links kept, devices written in place: common/output.h). A
// PNG shows each pixel as the window does (the 16-bit pixel widened back to 8
// bits per channel). On failure returns false with a message in *error.
bool write_image(const std::string &path, ImageKind kind, const unsigned char *frame, int w, int h,
                 const unsigned char *pal, std::string *error);
