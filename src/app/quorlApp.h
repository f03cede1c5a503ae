// The viewer's application object: opens the window on the level named on the
// command line, or else on the one beside the executable.
#pragma once
#include <string>

#include "common/frame_size.h"
#include "platform/Application.h"

class quorlApp : public BApplication {
public:
    // level: the level file; empty for level.boo beside the executable.
    // width x height: the frame the window renders.
    explicit quorlApp(const std::string &level = std::string(), int width = qtools::FRAME_DEFAULT_W,
                      int height = qtools::FRAME_DEFAULT_H);
    ~quorlApp() override;
};

// The level file in the directory of the executable: the path without its
// last component (leaf), followed by "level.boo". Empty without a path.
std::string level_path(const char *path, const char *leaf);
