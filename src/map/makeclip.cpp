#include "map/tmap.h"
#include "clip/tclip.h"
// placeholder: not built yet
void makeclip(Tclip *) {}
