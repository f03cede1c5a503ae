// Writing the level file in the layout the loaders read: raw little-endian
// values into the one current stream. The file is opened for writing, created
// if missing and not truncated, so bytes past the last one written keep their
// old contents. Any failure (the open or a write) is remembered and reported
// by write_end.
#include "map/write.h"

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "map/stream.h"

Tstream *write_start(const char *path) {
    stream_close();
    fd = new Tstream{nullptr, true, false, 0, 0};
    int fdn = path ? ::open(path, O_WRONLY | O_CREAT, 0666) : -1;
    if (fdn >= 0) {
        // "w" on an open descriptor does not truncate the file.
        fd->file = fdopen(fdn, "w");
        if (!fd->file)
            ::close(fdn);
    }
    if (!fd->file)
        fd->failed = true;
    return fd;
}

Tstream *write_start_memory(std::vector<unsigned char> *out) {
    stream_close();
    fd = new Tstream{nullptr, true, false, 0, 0};
    fd->sink = out;
    if (!out)
        fd->failed = true;
    return fd;
}

bool write_end() {
    if (!fd || !fd->writing)
        return false;
    bool ok = !fd->failed && (fd->file || fd->sink);
    if (!stream_close())
        ok = false;
    return ok;
}

static void wrraw(const void *p, size_t n) {
    if (!fd || !fd->writing)
        return;
    if (fd->sink) {
        const unsigned char *b = static_cast<const unsigned char *>(p);
        fd->sink->insert(fd->sink->end(), b, b + n);
    } else if (!fd->file || std::fwrite(p, 1, n, fd->file) != n) {
        fd->failed = true;
    }
}

static void wrword(uint32_t u) {
    unsigned char b[4] = {(unsigned char)u, (unsigned char)(u >> 8), (unsigned char)(u >> 16),
                          (unsigned char)(u >> 24)};
    wrraw(b, 4);
}

void wrchar(char c) { wrraw(&c, 1); }

void wrshort(short s) {
    uint16_t u = (uint16_t)s;
    unsigned char b[2] = {(unsigned char)u, (unsigned char)(u >> 8)};
    wrraw(b, 2);
}

void wrlong(long l) { wrword((uint32_t)l); }

void wrfloat(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    wrword(u);
}

void wrbuf(const void *p, unsigned n) { wrraw(p, n); }
