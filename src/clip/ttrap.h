// Trapezoid lists: x-monotone screen regions in the heading frame's projection
// (x right, y UP, pixel units, centred). A trapezoid has vertical sides; its
// left side is the x of its predecessor (or the list's start x).
#pragma once
#include <cstddef>

struct Ttrap {
    float x;     // right side
    int topseg;  // segment number of the top edge
    int botseg;  // segment number of the bottom edge
    float ytl, ybl, ytr, ybr;
    Ttrap *next;

    Ttrap(float x, float ytl, float ybl, float ytr, float ybr, int topseg, int botseg, Ttrap *next);
    Ttrap(float x, float ytl, float ybl, float ytr, float ybr);  // fresh numbers from csegment
    Ttrap(float x, float ytl, float ybl, float ytr, float ybr, Ttrap *next);
    Ttrap(float x, float ytl, float ybl, float ytr, float ybr, int topseg, int botseg);
    ~Ttrap();

    // Trapezoids are many and short-lived; allocation goes through a free list.
    static void *operator new(std::size_t size);
    static void operator delete(void *p);
};

extern int total_traps;  // live trapezoids
extern int csegment;     // next free segment number; 0 is the empty trapezoid's
// Trapezoids come from the free list while this is set (the default). Change
// it only while no trapezoid is alive: each is returned the way it was taken.
extern bool ttrap_pool;

// The straight line a segment number names, as it was drawn up when the number
// was handed out: through (x1, y1) and (x2, y2). Trapezoids store an edge's
// values at their own sides, each rounded to float, so two trapezoids on one
// line (or on two numbers drawn up alike, as a wall's bottom and the floor
// edge under it are) agree only up to rounding where one has a corner and the
// other does not. The rasterizer reads the line itself wherever it can, so
// that such neighbours meet exactly.
// Only frames with exact edges (tilted, or of another size than 320 x 240, see
// exact_edges) read the lines, so only they keep them: the frame sets
// seglines_kept.
extern bool seglines_kept;
void keepsegline(int seg, float x1, float y1, float x2, float y2);
inline void setsegline(int seg, float x1, float y1, float x2, float y2) {
    if (seglines_kept)
        keepsegline(seg, x1, y1, x2, y2);
}
// Segment seg's y at x, if seg has a line that passes within rounding of the
// value y a trapezoid stores there; otherwise y itself.
double seglineat(int seg, double x, float y);

void deltraps(Ttrap *t);
void optimizetraps(Ttrap *t);
float splitab(float a, float b, float da, float db);

struct Tmonotone {
    float xmin, xmax;
    float ymin, ymax;  // bounds, only ever widened after building
    Ttrap *traps;
};
