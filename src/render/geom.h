// View state and the transforms from the world to the screen.
//
// Three frames: the world (x, y horizontal, z up); the heading frame, turned by
// the heading only (lateral right, depth forward, up), in whose projection all
// clip regions live; the camera frame, the heading frame turned by pitch and
// then roll, reached only by the rasterizer's last step and the screen clip.
#pragma once

struct Tvector {
    double x, y, z;
};

// The view angles in radians: x pitch, y roll, z heading.
struct Tangles {
    float x, y, z;
};

extern Tvector view;   // the eye, world frame
extern Tangles viewa;  // pitch, roll, heading
extern double sinx, cosx, siny, cosy, sinz, cosz;
extern int scr_dx, scr_dy;  // screen size in pixels
extern int scr_ox, scr_oy;  // screen centre
extern int scr_foc;         // focal length in pixels

void setscreensize(int w, int h);

// Whether each pixel on a polygon's edge goes to one side only (see drawmp):
// in every frame but a level view at 320 x 240, which keeps its first rule
// (both ends of a span and a polygon's first row counted up to a tolerance)
// and every pixel that rule has always drawn.
inline bool exact_edges() { return sinx != 0 || siny != 0 || scr_dx != 320 || scr_dy != 240; }
void setviewpoint(double x, double y, double z, float ax, float ay, float az);

// World -> heading frame, horizontal part.
void rotatez(double x, double y, double *lat, double *dep);
float projectx(double lat, double dep);
float projectz(double z, double dep);
void project(double lat, double z, double dep, float *sx, float *sy);

// Heading frame -> camera frame (pitch, then roll), then projection.
void rotateyxp(double x, double y, double z, float *sx, float *sy);
// The same, the results left in double.
void rotateyxpd(double x, double y, double z, double *sx, double *sy);
// Camera frame -> heading frame (the exact inverse), then projection.
void rotatexyp(double x, double y, double z, float *sx, float *sy);
// The rotation of rotateyxp for vectors whose third component points down.
void rotateyxv(Tvector *v);
