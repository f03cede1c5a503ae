#include "map/map.h"
// placeholder: not built yet
Tportal::Tportal() : cluster(nullptr), cluster_index(0) {}
void Tportal::save(Tmap *, Tcluster *, Tsector *, Tline *) {}
bool Tportal::load() { return true; }
void Tportal::postload(Tmap *, Tcluster *, Tsector *, Tline *) {}
