// The writing side of the binary stream.
#pragma once

#include <vector>

struct Tstream;
Tstream *write_start(const char *path);
// Writes to the end of *out instead of a file: the same bytes.
Tstream *write_start_memory(std::vector<unsigned char> *out);
// Closes the stream; false when the open or any write failed.
bool write_end();
void wrchar(char c);
void wrshort(short s);
void wrlong(long l);
void wrfloat(float f);
void wrbuf(const void *p, unsigned n);
