#include "render/draw.h"
// placeholder: not built yet
unsigned char *buffer;
int scr_len;
unsigned char **ytbl;
Ttexture *curtxt;
Tvector PERSP_A, PERSP_B, PERSP_C;
void (*drawline)(int, int, int);
void (*drawpoly)(float *, float *, int);
void draw_init(unsigned char *, int, int) {}
void draw_done() {}
void setdrawtexture(int) {}
void setdrawdata(Tvector *, Tvector *, Tvector *) {}
void drawmp(Tmonotone *) {}
void drawpolyhor(float *, float *, int) {}
void drawlinehor(int, int, int) {}
void drawlinetilt(int, int, int) {}
void rotateyxpn(float *, float *, int) {}
