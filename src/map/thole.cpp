#include "map/map.h"
// placeholder: not built yet
Thole::Thole() : sector(nullptr), sector_index(0) {}
void Thole::save(Tmap *, Tcluster *, Tsector *, Tline *) {}
bool Thole::load() { return true; }
void Thole::postload(Tmap *, Tcluster *, Tsector *, Tline *) {}
