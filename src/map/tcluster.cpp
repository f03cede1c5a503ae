#include "map/map.h"
// placeholder: not built yet
Tcluster::Tcluster() : conts(nullptr), contsnum(0), contsmax(0), curcont(-1), sectors(nullptr), sectorsnum(0) {}
Tcluster::~Tcluster() { delete[] conts; }
bool Tcluster::load() { return false; }
void Tcluster::postload(Tmap *) {}
void Tcluster::unload() {}
void Tcluster::save(Tmap *) {}
