// The one current stream of the level file, shared by the reading and the
// writing side. At most one exists at a time; starting a stream ends the one
// before it. A stream reads or writes a file, or a block of memory: the same
// bytes and the same failures either way.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

struct Tstream {
    FILE *file;                                  // null when the open failed, and for a stream in memory
    bool writing;                                // made by write_start or write_start_memory
    bool failed;                                 // sticky: the open, a read (short) or a write failed
    int64_t pos;                                 // reading: bytes consumed so far
    int64_t size;                                // reading: the file's or the block's length
    const unsigned char *mem = nullptr;          // reading from memory: the block
    std::vector<unsigned char> *sink = nullptr;  // writing to memory: appended to
};

extern Tstream *fd;

// Closes and destroys the current stream, if any; false when the close failed.
bool stream_close();
