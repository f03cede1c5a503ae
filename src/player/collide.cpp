#include "player/collide.h"
#include "map/map.h"
// placeholder: not built yet
Tline *clines[CLINES_MAX];
double clinedist[CLINES_MAX];
long clinenum;
long climb_height;
double zfloor, zceiling;
bool Tmap::move(double, double, double, float, float, float) { return false; }
bool Tmap::collision(double, double, double *) { return true; }
int Tsector::collision(double, double, double) { return 0; }
bool Tsector::inside(double, double) { return false; }
bool Tsector::inside(double, double, double) { return false; }
bool Tline::collide(double, double, double, double) { return false; }
bool Tline::before(Tline *) { return false; }
