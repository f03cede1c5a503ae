// --size WxH for the viewer and quorl-shot: one reading, one message.
#include "common/frame_size.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace qtools {

bool parse_frame_size(const std::string &s, int *w, int *h, std::string *error) {
    auto bad = [&] {
        char buf[96];
        std::snprintf(buf, sizeof buf, "--size: expected WIDTHxHEIGHT from %dx%d to %dx%d, got '", FRAME_MIN_W,
                      FRAME_MIN_H, FRAME_MAX_W, FRAME_MAX_H);
        *error = buf + s + "'";
        return false;
    };
    // Splits at the first 'x'; a second one, as in "64x48x2", stays in the height part and fails
    // the digit test.
    size_t x = s.find('x');
    if (x == std::string::npos || x == 0 || x + 1 == s.size())
        return bad();
    long v[2];
    std::string part[2] = {s.substr(0, x), s.substr(x + 1)};
    for (int i = 0; i < 2; i++) {
        // Five digits at most: enough for any size allowed, and no overflow.
        if (part[i].size() > 5 || part[i].find_first_not_of("0123456789") != std::string::npos)
            return bad();
        v[i] = std::strtol(part[i].c_str(), nullptr, 10);
    }
    // Both numbers are checked before either is stored, so a failure leaves *w and *h as they
    // were.
    if (v[0] < FRAME_MIN_W || v[0] > FRAME_MAX_W || v[1] < FRAME_MIN_H || v[1] > FRAME_MAX_H)
        return bad();
    *w = int(v[0]);
    *h = int(v[1]);
    return true;
}

// Adding 3 and clearing the low two bits takes 321 to 324 and leaves 320 alone.
size_t frame_row(int w) { return (size_t(w) + 3) & ~size_t(3); }

// The result points into frame or *scratch, so it lasts only while that buffer is neither freed
// nor resized.
const unsigned char *frame_packed(const unsigned char *frame, int w, int h, std::vector<unsigned char> *scratch) {
    size_t row = frame_row(w);
    if (row == size_t(w))
        return frame;
    // With w = 321, row 1 is read at offset 324 and written at 321.
    scratch->resize(size_t(w) * size_t(h));
    for (int y = 0; y < h; y++)
        std::memcpy(&(*scratch)[size_t(y) * size_t(w)], frame + size_t(y) * row, size_t(w));
    return scratch->data();
}

}  // namespace qtools
