// The writing side of the binary stream.
#pragma once

struct Tstream;
Tstream *write_start(const char *path);
// Closes the stream; false when the open or any write failed.
bool write_end();
void wrchar(char c);
void wrshort(short s);
void wrlong(long l);
void wrfloat(float f);
void wrbuf(const void *p, unsigned n);
