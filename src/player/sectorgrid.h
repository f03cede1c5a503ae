// The sector grid: the sectors a collision test at a point has to look at.
#pragma once
#include <cstdint>

class Tcluster;
class Tmap;
class Tsector;

struct Tsectorref {
    Tcluster *cluster;
    Tsector *sector;
};

// The candidates for a test at one point: two runs of sector numbers (the
// point's cell, and the sectors too big for any cell), each in map order, to
// be merged; all[n] is sector number n.
struct Tsectorcands {
    const uint32_t *cell, *cell_end;
    const uint32_t *big, *big_end;
    const Tsectorref *all;
};

// Builds the grid for map m unless it is built for m as loaded now.
void sectorgrid_prepare(Tmap *m);

// Fills c for a test at (x, y) on map m, building the grid first when needed.
// False when the grid cannot serve this map or point (coordinates out of
// range): then every sector is a candidate.
bool sectorgrid_candidates(Tmap *m, double x, double y, Tsectorcands *c);
