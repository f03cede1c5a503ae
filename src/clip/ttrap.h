// Trapezoid lists: x-monotone screen regions in the heading frame's projection
// (x right, y UP, pixel units, centred). A trapezoid has vertical sides; its
// left side is the x of its predecessor (or the list's start x).
#pragma once
#include <cstddef>

struct Ttrap {
    float x;      // right side
    int topseg;   // segment number of the top edge
    int botseg;   // segment number of the bottom edge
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

void deltraps(Ttrap *t);
void optimizetraps(Ttrap *t);
float splitab(float a, float b, float da, float db);

struct Tmonotone {
    float xmin, xmax;
    float ymin, ymax;  // bounds, only ever widened after building
    Ttrap *traps;
};
