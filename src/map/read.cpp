// Reading the level file: raw little-endian values from the one current stream.
// The values are assembled byte by byte, so the layout is the same on any host.
// A read past the end of the file yields zero bytes for what is missing and
// marks the stream as failed; the loaders look at that mark (read_failed) and
// compare counts against what is left (read_left) before they allocate.
#include "map/read.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "map/stream.h"

Tstream *fd;
static int read_errno;  // why the current stream's reading failed, if not at its end

bool stream_close() {
    if (!fd)
        return true;
    bool ok = true;
    if (fd->file)
        ok = std::fclose(fd->file) == 0;
    delete fd;
    fd = nullptr;
    return ok;
}

bool read_start(const char *path) {
    stream_close();
    read_errno = 0;
    fd = new Tstream{nullptr, false, false, 0, 0};
    if (path)
        fd->file = std::fopen(path, "rb");
    if (!fd->file) {
        fd->failed = true;
        return false;
    }
    struct stat st;
    if (fstat(fileno(fd->file), &st) == 0 && S_ISREG(st.st_mode))
        fd->size = (int64_t)st.st_size;
    else
        fd->size = INT64_MAX;  // a pipe or device: its length is not known ahead
    return true;
}

void read_start_memory(const void *data, size_t size) {
    stream_close();
    read_errno = 0;
    fd = new Tstream{nullptr, false, false, 0, (int64_t)size};
    static const unsigned char none = 0;  // an empty block still makes a stream in memory
    fd->mem = data && size ? static_cast<const unsigned char *>(data) : &none;
    if (!data)
        fd->size = 0;
}

void read_end() { stream_close(); }

// The bytes the current stream can give from its position, as a file would.
static size_t rdfrom(void *p, size_t n) {
    if (!fd || fd->writing)
        return 0;
    if (fd->file)
        return std::fread(p, 1, n, fd->file);
    if (fd->pos >= fd->size)
        return 0;
    size_t got = (uint64_t)(fd->size - fd->pos) < n ? (size_t)(fd->size - fd->pos) : n;
    std::memcpy(p, fd->mem + fd->pos, got);
    return got;
}

// Reads n bytes; whatever the file cannot give is zero.
static void rdraw(void *p, size_t n) {
    size_t got = rdfrom(p, n);
    if (got < n) {
        if (fd && fd->file && std::ferror(fd->file) && !read_errno)
            read_errno = errno ? errno : EIO;
        std::memset((unsigned char *)p + got, 0, n - got);
        if (fd)
            fd->failed = true;
    }
    if (fd)
        fd->pos += (int64_t)got;
}

int rdchar() {
    unsigned char b;
    rdraw(&b, 1);
    return (signed char)b;
}

int rdshort() {
    unsigned char b[2];
    rdraw(b, 2);
    return (int16_t)(uint16_t)(b[0] | b[1] << 8);
}

static uint32_t rdword() {
    unsigned char b[4];
    rdraw(b, 4);
    return (uint32_t)b[0] | (uint32_t)b[1] << 8 | (uint32_t)b[2] << 16 | (uint32_t)b[3] << 24;
}

long rdlong() { return (int32_t)rdword(); }

float rdfloat() {
    uint32_t u = rdword();
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

void rdbuf(void *p, unsigned n) { rdraw(p, n); }

void skip(unsigned n) {
    if (!fd || fd->writing || (!fd->file && !fd->mem))
        return;
    // Like a seek in a file, skipping past the end of the block is no failure;
    // the next read is.
    if (!fd->file)
        fd->pos += (int64_t)(uint64_t)n;
    else if (fseeko(fd->file, (off_t)(uint64_t)n, SEEK_CUR) == 0)
        fd->pos += (int64_t)(uint64_t)n;
    else
        fd->failed = true;
}

int64_t read_pos() { return fd ? fd->pos : 0; }

bool read_failed() { return !fd || fd->writing || fd->failed; }

int read_error() { return read_errno; }

int64_t read_left() {
    if (!fd || (!fd->file && !fd->mem) || fd->writing || fd->pos >= fd->size)
        return 0;
    return fd->size - fd->pos;
}
