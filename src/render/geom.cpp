// View state and the transforms from the world to the screen.
//
// Everything is computed in double and rounded to float only where a screen
// offset is stored: the clip code compares these offsets, and the extra
// precision keeps neighbouring edges that share a vertex on the same pixel.
#include "render/geom.h"

#include <cmath>

Tvector view;
Tangles viewa;
// The identity until the first setviewpoint, so a transform before it is harmless.
double sinx, cosx = 1, siny, cosy = 1, sinz, cosz = 1;
int scr_dx, scr_dy, scr_ox, scr_oy, scr_foc;

void setscreensize(int w, int h) {
    scr_dx = w;
    scr_dy = h;
    scr_ox = w / 2;
    scr_oy = h / 2;
    // The focal length follows the longer half-side, so the wider extent of
    // the screen sees a 90-degree field.
    scr_foc = scr_ox > scr_oy ? scr_ox : scr_oy;
}

void setviewpoint(double x, double y, double z, float ax, float ay, float az) {
    view.x = x;
    view.y = y;
    view.z = z;
    viewa.x = ax;
    viewa.y = ay;
    viewa.z = az;
    sinx = std::sin(static_cast<double>(ax));
    cosx = std::cos(static_cast<double>(ax));
    siny = std::sin(static_cast<double>(ay));
    cosy = std::cos(static_cast<double>(ay));
    sinz = std::sin(static_cast<double>(az));
    cosz = std::cos(static_cast<double>(az));
}

// At heading 0 the eye looks along +y with +x to the right; a growing heading
// turns the view to the left.
void rotatez(double x, double y, double *lat, double *dep) {
    double dx = x - view.x;
    double dy = y - view.y;
    *lat = dx * cosz + dy * sinz;
    *dep = dy * cosz - dx * sinz;
}

float projectx(double lat, double dep) { return static_cast<float>(scr_foc * lat / dep); }

// Up is positive; the screen row is scr_oy minus this after the camera turn.
float projectz(double z, double dep) { return static_cast<float>((z - view.z) * scr_foc / dep); }

void project(double lat, double z, double dep, float *sx, float *sy) {
    *sx = projectx(lat, dep);
    *sy = projectz(z, dep);
}

// (x lateral, y depth, z up) in the heading frame: pitch about the lateral
// axis, then roll about the depth axis, then onto the screen plane.
void rotateyxp(double x, double y, double z, float *sx, float *sy) {
    double dx, dy;
    rotateyxpd(x, y, z, &dx, &dy);
    *sx = static_cast<float>(dx);
    *sy = static_cast<float>(dy);
}

void rotateyxpd(double x, double y, double z, double *sx, double *sy) {
    double y1 = y * cosx - z * sinx;
    double z1 = z * cosx + y * sinx;
    double x2 = x * cosy - z1 * siny;
    double z2 = z1 * cosy + x * siny;
    *sx = x2 * scr_foc / y1;
    *sy = z2 * scr_foc / y1;
}

// The inverse of rotateyxp: undo the roll, then the pitch, then project.
void rotatexyp(double x, double y, double z, float *sx, float *sy) {
    double x1 = x * cosy + z * siny;
    double z1 = z * cosy - x * siny;
    double y2 = y * cosx + z1 * sinx;
    double z2 = z1 * cosx - y * sinx;
    *sx = static_cast<float>(x1 * scr_foc / y2);
    *sy = static_cast<float>(z2 * scr_foc / y2);
}

// The turn of rotateyxp for vectors whose third component points down
// (texture axes), so the signs of the sine terms are flipped.
void rotateyxv(Tvector *v) {
    double y1 = v->y * cosx + v->z * sinx;
    double z1 = v->z * cosx - v->y * sinx;
    double x2 = v->x * cosy + z1 * siny;
    double z2 = z1 * cosy - v->x * siny;
    v->x = x2;
    v->y = y1;
    v->z = z2;
}
