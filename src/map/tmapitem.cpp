#include "map/map.h"
// placeholder: not built yet
Tmap_item::Tmap_item() : flags(0) {}
bool Tmap_item::load() { return true; }
void Tmap_item::save() {}
void Tmap_item::dirty() { flags |= 0x80; }
