#include "map/map.h"
// placeholder: not built yet
Tvertex *verts;
long vertsnum;
Tmap *map;
Tcluster *cur_cluster;
Tsector *cur_sector;
Tmap::Tmap() : clusters(nullptr), clustersnum(0), startx(0), starty(0), startz(0) {}
bool Tmap::load() { return false; }
void Tmap::postload() {}
void Tmap::unload() {}
void Tmap::save() {}
Tcluster *Tmap::getcluster(int i) { return clusters + i; }
bool map_init(const char *) { return false; }
void map_done() {}
