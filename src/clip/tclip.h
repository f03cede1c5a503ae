// A clip region that a line opens over its screen span and closes again.
#pragma once
#include "clip/ttrap.h"

struct Tclip : Tmonotone {
    Ttrap *beg;        // while opened: the part left of the range (not terminated)
    Ttrap *end;        // while opened: the part right of the range
    Ttrap **beg_link;  // while opened: where the middle is linked back after beg
    Ttrap *mid_last;   // while opened: where end is linked back

    void cut(float xa, float xb);
    void clip(float x1, float x2, float t1, float b1, float t2, float b2, Tmonotone *result);
    void addbeg(Tmonotone *m);
    void addend(Tmonotone *m);
    void restore(Ttrap *mid);
};

extern Tclip *cur_clip;
void set_cur_clip(Tclip *c);
