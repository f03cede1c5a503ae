// The one current stream of the level file, shared by the reading and the
// writing side. At most one exists at a time; starting a stream ends the one
// before it.
#pragma once
#include <cstdint>
#include <cstdio>

struct Tstream {
    FILE *file;     // null when the open failed
    bool writing;   // made by write_start
    bool failed;    // sticky: the open, a read (short) or a write failed
    int64_t pos;    // reading: bytes consumed so far
    int64_t size;   // reading: the file's length
};

extern Tstream *fd;

// Closes and destroys the current stream, if any; false when the close failed.
bool stream_close();
