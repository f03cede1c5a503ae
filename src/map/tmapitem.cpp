// The flags byte every record of the map tree starts with.
#include "map/map.h"
#include "map/read.h"
#include "map/write.h"

Tmap_item::Tmap_item() : flags(0) {}

bool Tmap_item::load() {
    flags = (unsigned char)rdchar();
    return true;
}

void Tmap_item::save() { wrchar((char)flags); }

void Tmap_item::dirty() { flags |= 0x80; }
