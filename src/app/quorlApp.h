// The viewer's application object: finds the level beside the executable and
// opens the window on it.
#pragma once
#include <string>

#include "platform/Application.h"

class quorlApp : public BApplication {
public:
    quorlApp();
    ~quorlApp() override;
};

// The level file in the directory of the executable: the path without its
// last component (leaf), followed by "level.boo". Empty without a path.
std::string level_path(const char *path, const char *leaf);
