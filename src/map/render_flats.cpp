// Floors and ceilings. Both planes are fixed to the world's x and y, not to the
// line that happens to draw a piece of them, so pieces drawn by different lines
// join without seams. One texture repeat covers 512 world units in plan.
#include "map/map.h"
#include "render/draw.h"

// One plane z = c + a x + b y. Origin: the plane's point above or below the
// world origin; u: world +x with the plane's rise along it; v: world -y times
// vsign with the rise along it. Components (lateral, depth, eye height minus
// world height), then turned into the camera frame.
static void draw_flat(Tmonotone *m, float a, float b, float c, double vsign, int tex) {
    Tvector o = {-view.x * cosz - view.y * sinz, view.x * sinz - view.y * cosz, view.z - c};
    Tvector u = {512 * cosz, -512 * sinz, -512 * (double)a};
    Tvector v = {vsign * -512 * sinz, vsign * -512 * cosz, vsign * 512 * (double)b};
    rotateyxv(&o);
    rotateyxv(&u);
    rotateyxv(&v);
    setdrawdata(&o, &u, &v);
    setdrawtexture(tex);
    drawmp(m);
}

// The floor's v runs along world -y.
void Tsector::draw_floor(Tmonotone *m) { draw_flat(m, floor_a, floor_b, floor_c, 1, (int)floor_tex); }

// The ceiling's v runs along world +y: seen from below, the ceiling's texture
// is the floor's mirrored in y.
void Tsector::draw_ceiling(Tmonotone *m) { draw_flat(m, ceil_a, ceil_b, ceil_c, -1, (int)ceil_tex); }
