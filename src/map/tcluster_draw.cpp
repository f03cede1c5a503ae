/*
 * Defines the contour x limits; drawing does nothing and inside returns null.
 */
#include "map/map.h"
// placeholder: not built yet
int MIN_LX, MAX_LX;
void Tcluster::draw() {}
void Tcluster::sort_contours(int) {}
void Tcluster::reset_contours() {}
Tsector *Tcluster::inside(double, double) { return nullptr; }
