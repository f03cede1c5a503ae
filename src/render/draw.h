// The span rasterizer: fills trapezoid regions of the 8-bit frame with a
// perspective-correct texture. For screen offsets X = column - scr_ox and
// Y = row - scr_oy the texture coordinates are s = A(X, Y) / C(X, Y) and
// t = B(X, Y) / C(X, Y), G(X, Y) = G.x * X + G.y * Y + G.z.
#pragma once
#include <string>
#include <vector>

#include "render/geom.h"

struct Ttexture;
struct Tmonotone;

extern unsigned char *buffer;
extern int scr_len;
extern unsigned char **ytbl;
extern Ttexture *curtxt;
extern Tvector PERSP_A, PERSP_B, PERSP_C;
extern void (*drawline)(int x1, int x2, int y);
extern void (*drawpoly)(float *xs, float *ys, int n);
#ifdef QUORL_COUNT_WRITES
// Test builds only: when set, every pixel the span routines write adds one to
// its entry (row by row, as wide as the frame of draw_init).
extern unsigned *draw_writes;
#endif

void draw_init(unsigned char *buf, int w, int h);
void draw_done();
void setdrawtexture(int i);
void setdrawdata(Tvector *o, Tvector *u, Tvector *w);
void drawmp(Tmonotone *m);
void drawpolyhor(float *xs, float *ys, int n);
void drawlinehor(int x1, int x2, int y);
void drawlinetilt(int x1, int x2, int y);
void rotateyxpn(float *xs, float *ys, int n);

// The span routines' pixel loops come in sets that write the same pixels with
// different instructions: "plain" C++, "sse2" (any x86-64) and "avx2" (AVX2 and
// FMA, where the processor has them). The best set the processor runs is used
// unless the environment variable QUORL_SPANS names another.
const char *draw_spans();                  // the set in use
bool draw_setspans(const char *name);      // false, nothing changed: not on this machine
std::vector<std::string> draw_spansets();  // the sets this machine runs
