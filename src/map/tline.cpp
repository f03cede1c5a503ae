#include "map/map.h"
// placeholder: not built yet
Tline::Tline() : items(nullptr), itemsnum(0), vert1(0), vert2(0), len(0), back(0) {}
bool Tline::load() { return false; }
void Tline::postload(Tmap *, Tcluster *, Tsector *) {}
void Tline::unload() {}
void Tline::save(Tmap *, Tcluster *, Tsector *) {}
void Tline::changeheight(Tsector *, bool) {}
