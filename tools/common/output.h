// Writing a program's outputs so that no file is ever lost or left half
// written.
#pragma once
#include <cstddef>
#include <string>

namespace qtools {

// Writes n bytes to path as a whole:
// - a regular file (or a new one) is written to a temporary file beside it and
//   renamed into place, keeping an existing file's permissions; on any failure
//   the temporary file is removed and the old file stays as it was;
// - through a symbolic link, the link's final target is written that way and
//   the link itself is kept;
// - an existing file that is not regular (a device, a FIFO, /dev/stdout) is
//   written into directly and never replaced.
// Every write and close is checked. On failure returns false with the reason
// (without the path) in *error.
bool write_output(const std::string &path, const void *data, size_t n, std::string *error);
inline bool write_output(const std::string &path, const std::string &bytes, std::string *error) {
    return write_output(path, bytes.data(), bytes.size(), error);
}

// True when a and b name the same existing file (the same device and inode,
// through any links), or the same path once links and dots are resolved.
bool same_file(const std::string &a, const std::string &b);

// Writes bytes to standard output; a failure, and its reason, is kept for
// finish_stdout to report.
void write_stdout(const std::string &bytes);

// Flushes and closes standard output at the end of a program, so that a write
// error (a full disk, a closed pipe) is a failure. On failure prints
// "PROG: cannot write to standard output: REASON" on standard error and
// returns status, or 1 when status is 0; otherwise returns status.
int finish_stdout(const char *prog, int status);

}  // namespace qtools
