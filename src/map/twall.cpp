// A band of a line: record of 14 bytes in the file (type 1, flags, tex, z1, z2;
// the heights are floats there).
#include "map/map.h"
#include "map/read.h"
#include "map/write.h"

Twall::Twall() : tex(0), z1(0), z2(0) {}

Twall::~Twall() {}

void Twall::save(Tmap *, Tcluster *, Tsector *, Tline *) {
    wrchar(ITEM_WALL);
    savewall();
}

bool Twall::load() {
    Tmap_item::load();
    tex = rdlong();
    z1 = rdfloat();
    z2 = rdfloat();
    return true;
}

void Twall::postload(Tmap *, Tcluster *, Tsector *, Tline *) {}

// The fields every kind of band has, after the type byte.
void Twall::savewall() {
    Tmap_item::save();
    wrlong(tex);
    wrfloat((float)z1);
    wrfloat((float)z2);
}
