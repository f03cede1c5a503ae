// Walking a sector's outline: the lines of one closed loop follow each other in
// the sector's array, and the loop's last line (flags bit 0) leads back to its
// first, `back` lines before it.
#pragma once
#include "map/tline.h"

inline Tline *outline_next(Tline *l) { return (l->flags & 1) ? l - l->back : l + 1; }
