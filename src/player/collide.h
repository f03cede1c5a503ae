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

// The collision test visits only the sectors whose bounding rectangle, grown by
// the nearness distance, holds the tested point, in the same order as a scan
// over every sector, so its results are the same. collision_index false makes
// it scan every sector (for comparison). The index (player/sectorgrid.cpp)
// follows each load by itself; player_init builds it, so that the index of a
// large level is made while it loads and not in the first player step.
extern bool collision_index;

// Finds the cluster and sector that hold the eye (view) as the collision test
// does: the 3-D inside test over every sector, a later containing sector
// replacing an earlier one. For placing the eye by hand, without moving it.
// True when some sector holds it; otherwise cur_cluster and cur_sector are null.
bool locate_eye();
