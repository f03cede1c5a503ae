// Drawing a cluster: its sectors' contours, built once per frame and ordered
// front to back, are drawn line by line into the current clip region.
#include <utility>

#include "map/map.h"
#include "map/outline.h"
#include "render/geom.h"

int MIN_LX, MAX_LX;

// Makes room in the cluster's contour block for at least `need` records,
// keeping the first `keep`. The block lives across frames, so this allocates
// only when a cluster shows more contours than it ever did before.
static void cont_reserve(Tcluster *c, long need, long keep) {
    if (c->conts && c->contsmax >= need)
        return;
    long size = c->contsmax * 2;
    if (size < CLUSTER_CONTS)
        size = CLUSTER_CONTS;
    if (size < need)
        size = need;
    Tcont *block = new Tcont[size];
    for (long i = 0; i < keep; i++)
        block[i] = c->conts[i];
    delete[] c->conts;
    c->conts = block;
    c->contsmax = size;
}

void Tcluster::draw() {
    if (!(flags & 2)) {
        flags |= 2;
        if (map)
            map->drawn.push_back(this);
        cont_reserve(this, CLUSTER_CONTS, 0);
        long n = 0;
        for (long i = 0; i < sectorsnum; i++) {
            // A sector makes at most one contour per line.
            cont_reserve(this, n + sectors[i].linesnum, n);
            n += sectors[i].build_contours(conts + n);
        }
        sort_contours((int)n);
        contsnum = n;
        curcont = -1;
    }
    // A cluster entered again through a portal while it is being drawn goes on
    // after the contour in progress and then hands that contour back.
    long s = curcont;
    for (curcont = s + 1; curcont < contsnum; curcont++) {
        Tcont &c = conts[curcont];
        Tsector *sec = c.sector;
        Tline *l = c.first;
        int count = c.count;
        for (int j = 0; j < count; j++) {
            l->draw(sec);
            l = outline_next(l);
        }
    }
    curcont = s;
}

// The side of the directed line p1 -> p2 that x lies on: positive on its left
// (away from the eye for a line that faces it), negative on its right, 0 within
// one unit of area of the line. The area is truncated toward zero, so only its
// sign survives; it is never converted to an int, which far coordinates would
// overflow.
static int side(const Tvertex &p1, const Tvertex &p2, const Tvertex &x) {
    double a = (p2.y - p1.y) * (p2.x - x.x) - (p2.x - p1.x) * (p2.y - x.y);
    if (a >= 1)
        return 1;
    if (a <= -1)
        return -1;
    return 0;
}

// The line of contour c under screen x: the first whose end lies right of x.
static Tline *line_under(Tcont *c, float x) {
    Tline *l = c->first;
    for (int j = 0; j < c->count - 1 && x >= c->xs[j]; j++)
        l = outline_next(l);
    return l;
}

// True when a lies in front of b where their screen spans overlap, so that a
// must be drawn first. Decided on one line of each, at the left end of the
// overlap.
bool before(Tcont *a, Tcont *b) {
    if (a->xl >= b->xr || b->xl >= a->xr)
        return false;
    if (b->dmax < a->dmin)
        return false;
    Tline *p, *q;
    if (b->xl > a->xl) {
        q = b->first;
        p = line_under(a, b->xl);
    } else {
        p = a->first;
        q = line_under(b, a->xl);
    }
    const Tvertex &p1 = verts[p->vert1], &p2 = verts[p->vert2];
    const Tvertex &q1 = verts[q->vert1], &q2 = verts[q->vert2];
    int r1 = side(p1, p2, q1), r2 = side(p1, p2, q2);
    if (r1 >= 0 && r2 >= 0)
        return true;  // q lies beyond p's line, or on it
    if ((r1 > 0 && r2 < 0) || (r1 < 0 && r2 > 0)) {
        // q crosses p's line: a is in front when p lies on the eye's side of q.
        int r3 = side(q1, q2, p1);
        if (r3 != 0)
            return r3 < 0;
        return side(q1, q2, p2) < 0;
    }
    return false;
}

// Selection: each position takes the first remaining contour that no other
// remaining contour lies in front of. A cycle leaves the rest as it stands.
void Tcluster::sort_contours(int n) {
    for (int i = 0; i < n; i++) {
        int found = -1;
        for (int j = i; j < n && found < 0; j++) {
            bool free = true;
            for (int k = i; k < n && free; k++)
                if (k != j && before(&conts[k], &conts[j]))
                    free = false;
            if (free)
                found = j;
        }
        if (found < 0)
            return;
        if (found != i)
            std::swap(conts[i], conts[found]);
    }
}

// Drops this frame's contours. The block itself is kept for the next frame,
// which rebuilds every contour in it.
void Tcluster::reset_contours() {
    flags &= ~2;
    contsnum = 0;
    curcont = -1;
}

Tsector *Tcluster::inside(double x, double y) {
    for (long i = 0; i < sectorsnum; i++)
        if (sectors[i].inside(x, y))
            return &sectors[i];
    return nullptr;
}
