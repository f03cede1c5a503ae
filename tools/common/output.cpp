#include "common/output.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace qtools {

namespace {

std::string dir_of(const std::string &path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Writes everything to fd, going on after short writes and signals.
bool write_all(int fd, const void *data, size_t n, std::string *error) {
    const char *p = static_cast<const char *>(data);
    while (n > 0) {
        ssize_t k = ::write(fd, p, n);
        if (k < 0) {
            if (errno == EINTR)
                continue;
            *error = std::strerror(errno);
            return false;
        }
        p += k;
        n -= (size_t)k;
    }
    return true;
}

// The descriptor an already open stream's name stands for (/dev/stdout,
// /dev/fd/N, /proc/self/fd/N), or -1. Such a name is written through the
// descriptor the program was given; opening it again would reach a pipe's
// other end or another user's terminal only with luck.
int named_descriptor(const std::string &path) {
    if (path == "/dev/stdin")
        return 0;
    if (path == "/dev/stdout")
        return 1;
    if (path == "/dev/stderr")
        return 2;
    for (const char *prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        size_t len = std::strlen(prefix);
        if (path.compare(0, len, prefix) != 0 || path.size() == len || path.size() > len + 9)
            continue;
        long fd = 0;
        for (size_t i = len; i < path.size(); i++) {
            if (path[i] < '0' || path[i] > '9')
                return -1;
            fd = fd * 10 + (path[i] - '0');
        }
        return fd <= INT_MAX ? (int)fd : -1;
    }
    return -1;
}

// Follows symbolic links from path to the name of the file they end at, which
// need not exist yet (a dangling link is written through, as a shell's
// redirection would).
bool final_target(const std::string &path, std::string *target, std::string *error) {
    std::string p = path;
    for (int depth = 0; depth < 40; depth++) {
        struct stat st;
        if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            *target = p;
            return true;
        }
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t k = readlink(p.c_str(), buf.data(), buf.size() - 1);
        if (k < 0) {
            *error = std::strerror(errno);
            return false;
        }
        std::string to(buf.data(), (size_t)k);
        p = to[0] == '/' ? to : dir_of(p) + "/" + to;
    }
    *error = std::strerror(ELOOP);
    return false;
}

// The regular-file case: a temporary file beside target, renamed over it.
bool replace_file(const std::string &target, const void *data, size_t n, std::string *error) {
    std::string tmpl = dir_of(target) + "/." + base_of(target) + ".XXXXXX";
    std::vector<char> tmp(tmpl.begin(), tmpl.end());
    tmp.push_back('\0');
    int fd = mkstemp(tmp.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the output gets the permissions the
    // file it replaces had, or those of an ordinary new file.
    mode_t mode;
    struct stat st;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    bool ok = true;
    if (fchmod(fd, mode) != 0) {
        ok = false;
        *error = std::strerror(errno);
    }
    ok = ok && write_all(fd, data, n, error);
    if (::close(fd) != 0 && ok) {
        ok = false;
        *error = std::strerror(errno);
    }
    if (ok && std::rename(tmp.data(), target.c_str()) != 0) {
        ok = false;
        *error = std::strerror(errno);
    }
    if (!ok)
        unlink(tmp.data());
    return ok;
}

// The case of an existing device, FIFO or socket: written in place.
bool write_in_place(const std::string &path, const void *data, size_t n, std::string *error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    bool ok = write_all(fd, data, n, error);
    if (::close(fd) != 0 && ok) {
        ok = false;
        *error = std::strerror(errno);
    }
    return ok;
}

// The path with its directory's links and dots resolved, for comparing names
// of files that may not exist.
std::string resolved(const std::string &path) {
    std::string target;
    std::string ignored;
    if (!final_target(path, &target, &ignored))
        target = path;
    char buf[PATH_MAX];
    if (realpath(target.c_str(), buf))
        return buf;
    if (realpath(dir_of(target).c_str(), buf))
        return std::string(buf) + "/" + base_of(target);
    return target;
}

}  // namespace

bool write_output(const std::string &path, const void *data, size_t n, std::string *error) {
    if (path.empty()) {
        *error = "empty file name";
        return false;
    }
    int named = named_descriptor(path);
    if (named >= 0 && fcntl(named, F_GETFD) != -1) {
        if (named == 1)
            std::cout.flush(), std::fflush(stdout);
        if (named == 2)
            std::fflush(stderr);
        return write_all(named, data, n, error);
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) {
            *error = std::strerror(EISDIR);
            return false;
        }
        return write_in_place(path, data, n, error);
    }
    std::string target;
    if (!final_target(path, &target, error))
        return false;
    return replace_file(target, data, n, error);
}

bool same_file(const std::string &a, const std::string &b) {
    struct stat sa, sb;
    if (stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return resolved(a) == resolved(b);
}

namespace {
int stdout_errno = 0;  // the reason of the first failed write_stdout
}  // namespace

void write_stdout(const std::string &bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size() && !stdout_errno)
        stdout_errno = errno;
}

int finish_stdout(const char *prog, int status) {
    // The reason is that of an earlier failed write, or of this flush when it
    // is the one that fails (cout writes through stdout's buffer, and flushing
    // it flushes that).
    errno = 0;
    std::cout.flush();
    bool ok = !std::cout.fail() && !stdout_errno;
    int err = stdout_errno ? stdout_errno : ok ? 0 : errno;
    if (std::fflush(stdout) != 0) {
        ok = false;
        err = errno;
    }
    if (std::ferror(stdout))
        ok = false;
    // A closed standard output with nothing written to it is no failure.
    if (std::fclose(stdout) != 0 && errno != EBADF) {
        if (ok)
            err = errno;
        ok = false;
    }
    if (ok)
        return status;
    std::fprintf(stderr, "%s: cannot write to standard output%s%s\n", prog, err ? ": " : "",
                 err ? std::strerror(err) : "");
    return status ? status : 1;
}

}  // namespace qtools
