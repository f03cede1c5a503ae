#include "map/map.h"
// placeholder: not built yet
Twall::Twall() : tex(0), z1(0), z2(0) {}
Twall::~Twall() {}
void Twall::save(Tmap *, Tcluster *, Tsector *, Tline *) {}
bool Twall::load() { return true; }
void Twall::postload(Tmap *, Tcluster *, Tsector *, Tline *) {}
void Twall::savewall() {}
