/*
 * Picks an image format from a path's extension and builds the whole file in memory before a
 * single write, with one message for a failed encoding or a failed write.
 */
#include "image.h"

#include "common/output.h"
#include "common/png_image.h"

#include <cstdio>
#include <strings.h>
#include <vector>

ImageKind image_kind(const std::string &path) {
    size_t dot = path.rfind('.');
    // A slash after the last dot means the dot belongs to a directory: shots.png/frame has no
    // extension.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos)
        return ImageKind::none;
    std::string ext = path.substr(dot + 1);
    if (strcasecmp(ext.c_str(), "pgm") == 0)
        return ImageKind::pgm;
    if (strcasecmp(ext.c_str(), "png") == 0)
        return ImageKind::png;
    return ImageKind::none;
}

bool write_image(const std::string &path, ImageKind kind, const unsigned char *frame, int w, int h,
                 const unsigned char *pal, std::string *error) {
    std::vector<unsigned char> bytes;
    std::string why;
    bool ok = true;
    if (kind == ImageKind::pgm) {
        char head[64];
        int n = std::snprintf(head, sizeof head, "P5\n%d %d\n255\n", w, h);
        bytes.assign(head, head + n);
        bytes.insert(bytes.end(), frame, frame + (size_t)w * h);
    } else {
        ok = qtools::encode_frame_png(frame, w, h, pal, &bytes, &why);
    }
    // The && keeps a failed encoding from touching the output path and keeps its reason in why.
    ok = ok && qtools::write_output(path, bytes.data(), bytes.size(), &why);
    if (!ok)
        *error = "cannot write '" + path + "': " + why;
    return ok;
}
