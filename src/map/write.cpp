#include "map/write.h"
// placeholder: not built yet
Tstream *write_start(const char *) { return nullptr; }
bool write_end() { return false; }
void wrchar(char) {}
void wrshort(short) {}
void wrlong(long) {}
void wrfloat(float) {}
void wrbuf(const void *, unsigned) {}
