// The binary stream: one current stream of little-endian raw values.
#pragma once
#include <cstddef>
#include <cstdint>

bool read_start(const char *path);
// Reads the size bytes at data instead of a file (not copied: they must stay
// until read_end). Reading them gives what reading a file of those bytes gives.
void read_start_memory(const void *data, size_t size);
void read_end();
int rdchar();
int rdshort();
long rdlong();
float rdfloat();
void rdbuf(void *p, unsigned n);
void skip(unsigned n);
int64_t read_pos();
// True once any read of the current stream came up short (the file ended
// before the value was complete); the value read is then 0 in its missing bytes.
bool read_failed();
// The system's reason (an errno value) when a read failed on an error rather
// than at the end of the file; 0 otherwise.
int read_error();
// Bytes left between the read position and the end of the file.
int64_t read_left();
