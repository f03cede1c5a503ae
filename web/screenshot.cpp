// F12 in the page: the frame goes to the browser as a download, a PNG of the
// picture the canvas shows, named as the desktop viewer names its files. A
// page has no directory of the user's to write into; the browser's downloads
// are where a user looks for a saved file.
#include "app/screenshot.h"

#include <emscripten.h>

#include <cstdio>
#include <vector>

#include "render/pixel16.h"

bool save_screenshot(const unsigned char *frame, int w, int h, const unsigned char *pal)
{
    if (frame == nullptr || pal == nullptr || w <= 0 || h <= 0)
        return false;
    // The picture of the frame as the window shows it: the 16-bit pixel of
    // each palette entry, widened back to 8 bits per channel.
    unsigned char rgb[256][3];
    for (int i = 0; i < 256; i++) {
        unsigned p = pixel16(pal, i);
        unsigned r5 = (p >> 11) & 31, g6 = (p >> 5) & 63, b5 = p & 31;
        rgb[i][0] = (unsigned char)((r5 << 3) | (r5 >> 2));
        rgb[i][1] = (unsigned char)((g6 << 2) | (g6 >> 4));
        rgb[i][2] = (unsigned char)((b5 << 3) | (b5 >> 2));
    }
    std::vector<unsigned char> rgba(size_t(w) * size_t(h) * 4);
    for (size_t i = 0; i < size_t(w) * size_t(h); i++) {
        rgba[4 * i] = rgb[frame[i]][0];
        rgba[4 * i + 1] = rgb[frame[i]][1];
        rgba[4 * i + 2] = rgb[frame[i]][2];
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
