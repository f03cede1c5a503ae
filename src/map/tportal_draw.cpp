#include "map/map.h"
// placeholder: not built yet
void Tportal::draw(Tmonotone *) {}
