// Floors and ceilings. Both planes are fixed to the world's x and y, not to the
// line that happens to draw a piece of them, so pieces drawn by different lines
// join without seams. One texture repeat covers 512 world units in plan.
#include "map/map.h"
#include "render/draw.h"

// Origin: the plane's point above or below the world origin; u: world +x with
// the plane's rise along it; v: world -y on the floor. Components (lateral,
// depth, eye height minus world height), then turned into the camera frame.
void Tsector::draw_floor(Tmonotone *m) {
    Tvector o = {-view.x * cosz - view.y * sinz, view.x * sinz - view.y * cosz, view.z - floor_c};
    Tvector u = {512 * cosz, -512 * sinz, -512 * (double)floor_a};
    Tvector v = {-512 * sinz, -512 * cosz, 512 * (double)floor_b};
    rotateyxv(&o);
    rotateyxv(&u);
    rotateyxv(&v);
    setdrawdata(&o, &u, &v);
    setdrawtexture((int)floor_tex);
    drawmp(m);
}

// The same with v along world +y: seen from below, the ceiling's texture is the
// floor's mirrored in y.
void Tsector::draw_ceiling(Tmonotone *m) {
    Tvector o = {-view.x * cosz - view.y * sinz, view.x * sinz - view.y * cosz, view.z - ceil_c};
    Tvector u = {512 * cosz, -512 * sinz, -512 * (double)ceil_a};
    Tvector v = {512 * sinz, 512 * cosz, -512 * (double)ceil_b};
    rotateyxv(&o);
    rotateyxv(&u);
    rotateyxv(&v);
    setdrawdata(&o, &u, &v);
    setdrawtexture((int)ceil_tex);
    drawmp(m);
}
