// Absolute paths, made from the current directory without following links.
#include "platform/Path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

// Builds an absolute path by editing text; whether it exists is not checked. SetTo clears the old
// path first, so after a failure the object is unset and both accessors return null.
BPath::BPath() = default;
BPath::BPath(const char *path) { SetTo(path); }

status_t BPath::SetTo(const char *path) {
    set_ = false;
    path_.clear();
    if (path == nullptr || *path == 0)
        return B_BAD_VALUE;
    std::string full;
    if (path[0] != '/') {
        std::vector<char> cwd(256);
        // ERANGE means the buffer is too small, so it doubles (256, 512, ...) until the directory
        // fits.
        while (getcwd(cwd.data(), cwd.size()) == nullptr) {
            if (errno != ERANGE)
                return B_ERROR;
            cwd.resize(cwd.size() * 2);
        }
        full = cwd.data();
        full += '/';
    }
    full += path;
    // Drop empty and "." components.
    std::string out;
    size_t i = 0;
    // "/a//./b/" yields the components a and b, hence "/a/b"; "/" yields none and is restored
    // below.
    while (i < full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string comp = full.substr(i, j - i);
        if (!comp.empty() && comp != ".") {
            out += '/';
            out += comp;
        }
        i = j + 1;
    }
    path_ = out.empty() ? "/" : out;
    set_ = true;
    return B_OK;
}

status_t BPath::InitCheck() const { return set_ ? B_OK : B_ERROR; }
const char *BPath::Path() const { return set_ ? path_.c_str() : nullptr; }

const char *BPath::Leaf() const {
    if (!set_)
        return nullptr;
    // A set path starts with a slash, so rfind succeeds; for "/" the leaf is an empty string.
    return path_.c_str() + path_.rfind('/') + 1;
}
