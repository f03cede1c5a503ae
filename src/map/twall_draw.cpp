#include "map/map.h"
// placeholder: not built yet
void Twall::draw(Tmonotone *) {}
