#include "map/read.h"
// placeholder: not built yet
bool read_start(const char *) { return false; }
void read_end() {}
int rdchar() { return 0; }
int rdshort() { return 0; }
long rdlong() { return 0; }
float rdfloat() { return 0; }
void rdbuf(void *, unsigned) {}
void skip(unsigned) {}
int64_t read_pos() { return 0; }
bool read_failed() { return true; }
int64_t read_left() { return 0; }
