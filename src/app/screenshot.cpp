// Screenshots go through the tools' own PNG encoder and output writer, so a
// screenshot and quorl-shot's frame of the same view are the same file's
// pixels, and a half-written screenshot is never left behind.
#include "app/screenshot.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

#ifdef QUORL_SCREENSHOTS
#include "common/output.h"
#include "common/png_image.h"
#endif

std::string screenshot_name(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char name[64];
    std::strftime(name, sizeof name, "quorl-%Y%m%d-%H%M%S.png", &local);
    return name;
}

#ifdef QUORL_SCREENSHOTS

bool save_screenshot(const unsigned char *frame, int w, int h, const unsigned char *pal) {
    std::string base = screenshot_name(std::time(nullptr));
    std::string name = base;
    struct stat st;
    for (int n = 2; lstat(name.c_str(), &st) == 0; n++)
        name = base.substr(0, base.size() - 4) + "-" + std::to_string(n) + ".png";

    std::vector<char> cwd(4096);
    std::string path = name;
    if (getcwd(cwd.data(), cwd.size()) != nullptr)
        path = std::string(cwd.data()) + "/" + name;

    std::vector<unsigned char> png;
    std::string error;
    if (!qtools::encode_frame_png(frame, w, h, pal, &png, &error) ||
        !qtools::write_output(name, png.data(), png.size(), &error)) {
        std::fprintf(stderr, "quorl: cannot save the screenshot %s: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);
    return true;
}

#endif
// A build without the tools' encoder, the web page's, saves screenshots its
// own way: web/screenshot.cpp hands them to the browser as downloads.
