// Drawing through a portal: the visible part of the opening becomes the region
// into which the cluster behind it is drawn, and what that cluster leaves open
// goes back to the caller.
#include "map/map.h"

// Portals nest once per opening passed, on the call stack (some hundreds of
// bytes a level, a few kilobytes in a sanitizer build). Real levels stay far
// below this; a level file built to chain thousands of visible openings must
// not run the stack out, so openings deeper than this are left undrawn.
enum { PORTAL_DEPTH_MAX = 1024 };
static int portal_depth;

// True when the region holds a trapezoid that drawmp would fill: one of some
// width that is not empty at both of its sides. Lines that a closed span hides
// hand on regions of nothing but such empty trapezoids; whatever the cluster
// behind would draw into them is clipped away, so it is not drawn at all.
static bool drawable(const Tmonotone *m) {
    float xprev = m->xmin;
    for (const Ttrap *t = m->traps; t; t = t->next) {
        if (t->x != xprev && (t->ytl >= t->ybl || t->ytr >= t->ybr))
            return true;
        xprev = t->x;
    }
    return false;
}

void Tportal::draw(Tmonotone *m) {
    if (portal_depth >= PORTAL_DEPTH_MAX || !drawable(m))
        return;
    Tclip *outer = cur_clip;
    // The region is handed over by its five fields; the list moves, it is not
    // copied. beg, end, beg_link and mid_last are set by the next cut.
    xmin = m->xmin;
    xmax = m->xmax;
    ymin = m->ymin;
    ymax = m->ymax;
    traps = m->traps;
    set_cur_clip(this);
    portal_depth++;
    cluster->draw();
    portal_depth--;
    m->traps = traps;
    cur_clip = outer;
}
