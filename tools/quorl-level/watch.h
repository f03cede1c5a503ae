// quorl-level build --watch: builds a source again whenever it or a PNG file it
// names changes.
#pragma once
#include <string>

namespace qlevel {

// Builds src into out, then again after every change of src or of the PNG
// files its last build read (a new inode, size or modification time, looked
// at five times a second). Each build's result is one line: "OUT: built from
// SRC" on standard output, or the build's error on standard error; a failed
// build is followed by the next change like a good one. Returns only if
// standard output cannot be written (status 1); it runs until interrupted.
int watch_build(const std::string &src, const std::string &out);

}  // namespace qlevel
