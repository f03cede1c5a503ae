// One frame: the whole screen as the first clip region, the eye's cluster drawn
// into it front to back, and through portals the clusters behind.
#include <cmath>

#include "clip/tclip.h"
#include "map/map.h"
#include "render/geom.h"

float gymin, gymax;
double portx1, porty1, portdx, portdy;

bool map_draw() {
    if (!cur_cluster)
        return false;
    if (scr_ox > 0 && scr_oy > 0)
        map->draw();
    return true;
}

// The screen region is built by carrying the screen's corners back through roll
// and pitch; that needs every corner in front of the eye afterwards. The
// player's pitch limit keeps it so; a view placed beyond it has no screen
// region and draws nothing.
static bool corners_in_front() {
    const int cx[4] = {-scr_ox, scr_ox - 1, scr_ox - 1, -scr_ox};
    const int cy[4] = {scr_oy, scr_oy, 1 - scr_oy, 1 - scr_oy};
    for (int k = 0; k < 4; k++) {
        double z1 = cy[k] * cosy - cx[k] * siny;
        double y2 = scr_foc * cosx + z1 * sinx;
        if (!(y2 > 0))
            return false;
    }
    return true;
}

// Truncation toward zero, held within the range of an int.
static int trunc_int(float x) {
    if (!(x > -2e9f))
        return x > 0 ? 2000000000 : -2000000000;
    if (x > 2e9f)
        return 2000000000;
    return (int)x;
}

void Tmap::draw() {
    if (!cur_cluster)
        return;
    if (!corners_in_front())
        return;
    csegment = 1;
    Tclip screen = {};
    makeclip(&screen);
    set_cur_clip(&screen);
    gymax = screen.ymax;
    gymin = screen.ymin;
    MIN_LX = trunc_int(screen.xmin);
    MAX_LX = trunc_int(screen.xmax);
    for (long i = 0; i < clustersnum; i++)
        clusters[i].reset_contours();
    // A line through the eye across the heading: its left side is the half
    // plane in front of the eye.
    portx1 = view.x - 100 * cosz;
    porty1 = view.y - 100 * sinz;
    portdx = 200 * cosz;
    portdy = 200 * sinz;
    cur_cluster->draw();
    deltraps(screen.traps);
}
