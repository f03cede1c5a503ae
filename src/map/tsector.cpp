#include "map/map.h"
// placeholder: not built yet
Tsector::Tsector() : lines(nullptr), linesnum(0) {}
bool Tsector::load() { return false; }
void Tsector::postload(Tmap *, Tcluster *) {}
void Tsector::unload() {}
void Tsector::save(Tmap *, Tcluster *) {}
double Tsector::getzf(double x, double y) { return floor_a * x + floor_b * y + floor_c; }
double Tsector::getzc(double x, double y) { return ceil_a * x + ceil_b * y + ceil_c; }
Tline *Tsector::getline(int, int) { return nullptr; }
void Tsector::changeheight() {}
