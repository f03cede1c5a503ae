#include "map/map.h"
// placeholder: not built yet
void Tsector::draw_floor(Tmonotone *) {}
void Tsector::draw_ceiling(Tmonotone *) {}
