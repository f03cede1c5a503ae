// An absolute path in the file system and its last component.
#pragma once
#include <string>

#include "platform/OS.h"

class BPath {
public:
    BPath();
    // A relative path is taken from the current directory; "." components and
    // repeated slashes are dropped. No link is followed and ".." is kept as
    // it is, since it means something else after a link.
    explicit BPath(const char *path);
    status_t SetTo(const char *path);
    status_t InitCheck() const;

    const char *Path() const;  // null when not set
    const char *Leaf() const;  // the last component, null when not set

private:
    std::string path_;
    bool set_ = false;
};
