// An opening into another cluster: a hole record whose sector index counts in
// the target cluster, followed by the target cluster's index in the map.
#include "map/map.h"
#include "map/read.h"
#include "map/write.h"

// The clip region is filled in while a frame is drawn; it starts out empty.
Tportal::Tportal() : Thole(), Tclip(), cluster(nullptr), cluster_index(0) {}

void Tportal::save(Tmap *m, Tcluster *, Tsector *, Tline *) {
    wrchar(ITEM_PORTAL);
    savewall();
    wrlong(sector && cluster ? (long)(sector - cluster->sectors) : sector_index);
    wrlong(cluster ? (long)(cluster - m->clusters) : cluster_index);
}

bool Tportal::load() {
    Thole::load();
    cluster_index = rdlong();
    cluster = nullptr;
    return true;
}

// The target cluster first: the sector is one of its sectors, not of the
// cluster that holds the line.
void Tportal::postload(Tmap *m, Tcluster *, Tsector *, Tline *) {
    cluster = m->getcluster((int)cluster_index);
    sector = cluster->sectors + sector_index;
}
