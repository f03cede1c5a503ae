// Movement and collision results.
#pragma once

class Tline;

enum { CLINES_MAX = 10 };
extern Tline *clines[CLINES_MAX];
extern double clinedist[CLINES_MAX];
extern long clinenum;
extern long climb_height;
extern double zfloor, zceiling;

// Puts the blocking lines of the last test into the order they are slid along.
void order_clines();
