#include "render/geom.h"
// placeholder: not built yet
Tvector view;
Tangles viewa;
double sinx, cosx = 1, siny, cosy = 1, sinz, cosz = 1;
int scr_dx, scr_dy, scr_ox, scr_oy, scr_foc;
void setscreensize(int, int) {}
void setviewpoint(double, double, double, float, float, float) {}
void rotatez(double, double, double *, double *) {}
float projectx(double, double) { return 0; }
float projectz(double, double) { return 0; }
void project(double, double, double, float *, float *) {}
void rotateyxp(double, double, double, float *, float *) {}
void rotatexyp(double, double, double, float *, float *) {}
void rotateyxv(Tvector *) {}
