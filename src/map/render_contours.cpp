// Sector contours: the runs of a sector's outline that face the eye and lie in
// the screen's x range, each a chain of lines going left to right on the screen.
// Only screen x and depth matter here; heights play no part.
#include "map/map.h"
#include "map/outline.h"
#include "render/geom.h"

// An edge with one end behind the eye faces it when the far end lies to the
// right of the near one as seen from the eye (with a little slack for edges
// that point straight at the eye).
static inline bool faces_eye(double aP, double dP, double aN, double dN) { return dP * aN + 0.00001 >= aP * dN; }

// Opens a contour with line l, starting at screen x xl, with the depth range
// [dmin, dmax] it starts from.
static inline void cont_open(Tcont *c, Tsector *s, Tline *l, float xl, double dmin, double dmax) {
    c->sector = s;
    c->first = l;
    c->count = 0;
    c->xl = xl;
    c->xr = xl;
    c->dmin = dmin;
    c->dmax = dmax;
}

// Adds a line ending at screen x xn with end depths d1, d2 (0 for an end
// behind the eye) to the contour.
static inline void cont_add(Tcont *c, float xn, double d1, double d2) {
    c->xs[c->count++] = xn;
    c->xr = xn;
    double lo = d1 < d2 ? d1 : d2, hi = d1 < d2 ? d2 : d1;
    if (lo < c->dmin)
        c->dmin = lo;
    if (hi > c->dmax)
        c->dmax = hi;
}

int Tsector::build_contours(Tcont *c) {
    int n = 0;
    long i = 0;
    while (i < linesnum) {
        // One closed loop of the outline, from line i to the line with bit 0.
        int loop_n = n;
        Tvertex &v0 = verts[lines[i].vert1];
        double aP, dP;
        rotatez(v0.x, v0.y, &aP, &dP);
        float xP = dP > 0 ? projectx(aP, dP) : 0.0f;
        Tcont *cur = nullptr;  // the contour being extended, if any
        for (;;) {
            Tline *l = &lines[i];
            Tvertex &vn = verts[l->vert2];
            double aN, dN;
            rotatez(vn.x, vn.y, &aN, &dN);
            float xN = dN > 0 ? projectx(aN, dN) : 0.0f;
            float fmin = (float)MIN_LX, fmax = (float)MAX_LX;
            if (cur) {
                // Extending: P is in front of the eye.
                bool joins;
                if (dN > 0)
                    joins = dP > 0 && xP <= fmax && xP < xN;
                else
                    joins = dP > 0 && faces_eye(aP, dP, aN, dN);
                if (joins) {
                    if (cur->count == CONT_LINES) {
                        // The record holds no more lines: go on in a fresh
                        // contour that starts where this one ends.
                        float xl = cur->xr;
                        cur = &c[n++];
                        cont_open(cur, this, l, xl, dP, dP);
                    }
                    if (dN > 0) {
                        cont_add(cur, xN, dP, dN);
                    } else {
                        cont_add(cur, fmax, 0, dP);
                        cur = nullptr;
                    }
                } else {
                    cur = nullptr;
                }
            } else if (dN > 0 && dP > 0) {
                if (xP <= fmax && xN >= fmin && xN > xP) {
                    cur = &c[n++];
                    cont_open(cur, this, l, xP, dP, dP);
                    cont_add(cur, xN, dP, dN);
                }
            } else if (dN > 0) {
                if (xN >= fmin && faces_eye(aP, dP, aN, dN)) {
                    cur = &c[n++];
                    cont_open(cur, this, l, fmin, 0, dN);
                    cont_add(cur, xN, 0, dN);
                }
            } else if (dP > 0) {
                if (xP <= fmax && faces_eye(aP, dP, aN, dN)) {
                    Tcont *one = &c[n++];
                    cont_open(one, this, l, xP, 0, dP);
                    cont_add(one, fmax, 0, dP);
                }
            }
            if (dN > 0)
                xP = xN;
            aP = aN;
            dP = dN;
            i++;
            if ((l->flags & 1) || i >= linesnum)
                break;
        }
        // A visible run cut by the start of the walk: the loop's last contour
        // runs on into its first one. Join them when the pieces meet exactly
        // and the lines fit in one record.
        if (n - loop_n >= 2) {
            Tcont *first = &c[loop_n], *last = &c[n - 1];
            Tline *after = outline_next(last->first + (last->count - 1));
            if (after == first->first && last->xr == first->xl && first->count + last->count <= CONT_LINES) {
                for (int k = first->count - 1; k >= 0; k--)
                    first->xs[k + last->count] = first->xs[k];
                for (int k = 0; k < last->count; k++)
                    first->xs[k] = last->xs[k];
                first->first = last->first;
                first->xl = last->xl;
                first->count += last->count;
                if (last->dmin < first->dmin)
                    first->dmin = last->dmin;
                if (last->dmax > first->dmax)
                    first->dmax = last->dmax;
                n--;
            }
        }
    }
    return n;
}
