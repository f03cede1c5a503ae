#include "map/map.h"
// placeholder: not built yet
int Tsector::build_contours(Tcont *) { return 0; }
