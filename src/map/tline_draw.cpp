#include "map/map.h"
// placeholder: not built yet
void Tline::draw(Tsector *) {}
