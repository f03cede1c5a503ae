// The page's test hook: the eye's pose as quorl-shot takes it (--eye X,Y,Z
// --angles PITCH,ROLL,HEADING), every digit kept. The drawing thread moves the
// eye while this reads it, so a caller trusts a pose only once it reads the
// same twice, with the player at rest. Browser's thread.
#include <emscripten.h>

#include <cstdio>

#include "render/geom.h"

extern "C" EMSCRIPTEN_KEEPALIVE const char *quorl_web_pose() {
    static char text[256];
    std::snprintf(text, sizeof text, "%.17g,%.17g,%.17g %.9g,%.9g,%.9g", view.x, view.y, view.z, double(viewa.x),
                  double(viewa.y), double(viewa.z));
    return text;
}
