#include "map/map.h"
// placeholder: not built yet
float gymin, gymax;
double portx1, porty1, portdx, portdy;
bool map_draw() { return false; }
void Tmap::draw() {}
