// An opening into a neighbouring sector of the same cluster: a wall record
// followed by the sector's index within the cluster that holds the line.
#include "map/map.h"
#include "map/read.h"
#include "map/write.h"

Thole::Thole() : sector(nullptr), sector_index(0) {}

void Thole::save(Tmap *, Tcluster *c, Tsector *, Tline *) {
    wrchar(ITEM_HOLE);
    savewall();
    wrlong(sector ? (long)(sector - c->sectors) : sector_index);
}

bool Thole::load() {
    Twall::load();
    sector_index = rdlong();
    sector = nullptr;
    return true;
}

void Thole::postload(Tmap *, Tcluster *c, Tsector *, Tline *) { sector = c->sectors + sector_index; }
