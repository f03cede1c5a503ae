// F12 in the page: the frame goes to the browser as a download, a PNG of the
// picture the canvas shows, named as the desktop viewer names its files. A
// page has no directory of the user's to write into; the browser's downloads
// are where a user looks for a saved file.
#include "app/screenshot.h"

#include <emscripten.h>

#include <cstdio>
#include <vector>

#include "common/frame_rgb.h"

bool save_screenshot(const unsigned char *frame, int w, int h, const unsigned char *pal) {
    if (frame == nullptr || pal == nullptr || w <= 0 || h <= 0)
        return false;
    // The pixels of quorl-shot's PNG, opaque, as a canvas takes them.
    std::vector<unsigned char> rgb = qtools::frame_rgb(frame, w, h, pal);
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < size_t(w) * size_t(h); i++) {
        rgba[4 * i] = rgb[3 * i];
        rgba[4 * i + 1] = rgb[3 * i + 1];
        rgba[4 * i + 2] = rgb[3 * i + 2];
        rgba[4 * i + 3] = 255;
    }
    std::string name = screenshot_name(std::time(nullptr));
    MAIN_THREAD_EM_ASM(
        {
            if (Module.quorlDownload)
                Module.quorlDownload(HEAPU8.slice($0, $0 + $1 * $2 * 4), $1, $2, UTF8ToString($3));
        },
        rgba.data(), w, h, name.c_str());
    std::printf("%s\n", name.c_str());
    std::fflush(stdout);
    return true;
}
