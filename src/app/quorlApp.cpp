// The application: the level beside the executable, and the window on it.
#include "app/quorlApp.h"

#include <cstring>

#include "app/quorlWin.h"
#include "platform/Entry.h"
#include "platform/Path.h"

std::string level_path(const char *path, const char *leaf) {
    if (path == nullptr || leaf == nullptr)
        return std::string();
    size_t n = std::strlen(path), l = std::strlen(leaf);
    std::string dir(path, l <= n ? n - l : 0);
    return dir + "level.boo";
}

quorlApp::quorlApp(const std::string &level, int width, int height) : BApplication("application/x-vnd.beQuorl") {
    if (!level.empty()) {
        new quorlWin(level.c_str(), width, height);
        return;
    }
    app_info info;
    GetAppInfo(&info);
    // The executable as started: a link is the link, not what it points to.
    BEntry entry(&info.ref, false);
    BPath path;
    entry.GetPath(&path);
    new quorlWin(level_path(path.Path(), path.Leaf()).c_str(), width, height);
}

quorlApp::~quorlApp() {}
