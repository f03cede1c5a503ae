// Drawing one line of a sector, seen from inside the sector: the floor and
// ceiling in front of it, its stack of items from the floor up, and what of the
// clip region stays open behind it. Walls are vertical, so in the heading
// frame's projection every height along the line is a straight edge between the
// two screen x of its ends, and the line's screen span is a trapezoid.
#include <cmath>

#include "clip/tclip.h"
#include "map/map.h"
#include "render/draw.h"
#include "render/geom.h"

// Nothing nearer than this depth is projected: an end behind it is moved along
// the line onto it.
static const double NEAR_Z = 0.1;
// The wall texture repeats every 512 world units along the line and upward.
static const double WALL_REPEAT = 512;

namespace {
// The caller's port line, put back on every way out once this line took it over.
struct Portline {
    double x1, y1, dx, dy;
    Portline() : x1(portx1), y1(porty1), dx(portdx), dy(portdy) {}
    void put_back() const {
        portx1 = x1;
        porty1 = y1;
        portdx = dx;
        portdy = dy;
    }
};
}  // namespace

// Closes the opened range of r, ending at x: nothing stays visible behind it.
static void close_span(Tclip *r, float x) {
    Ttrap *t = new Ttrap(x, gymin, gymax, gymin, gymax, 0, 0, nullptr);
    r->mid_last = t;
    r->restore(t);
}

// A pair of heights given at the projected ends E and F, carried to the span
// ends C and D (the interpolation along the edge is linear in screen x).
static inline void carry(float &h1, float &h2, float E, float F, float C, float D) {
    if (E < C)
        h1 = (float)(((double)h1 * ((double)F - C) + (double)h2 * ((double)C - E)) / ((double)F - E));
    if (F > D)
        h2 = (float)(((double)h1 * ((double)F - D) + (double)h2 * ((double)D - C)) / ((double)F - C));
}

// A band's top z at one end of the line, where the floor is zf and the ceiling
// zc there. A band up to the ceiling (or one of no height, on the floor)
// stores its top as a float, while floor and ceiling are planes: on a slope
// the two differ by a rounding error, a sliver between the band and the
// ceiling or floor piece. At level view of 320 x 240 the rasterizer's
// tolerance covers it; elsewhere each edge gives its pixels to one side only
// (see drawmp and exact_edges), so the band's top is taken as the plane's own
// height.
static inline double band_top(double z, double zf, double zc) {
    if (std::fabs(z - zc) <= 1e-6 * (1 + std::fabs(zc)))
        return zc;
    if (std::fabs(z - zf) <= 1e-6 * (1 + std::fabs(zf)))
        return zf;
    return z;
}

// What the near plane did to a line's ends, as bits.
enum {
    MOVED_VERT1 = 1,    // the vert1 end was moved onto the near plane
    MOVED_VERT2 = 2,    // the vert2 end was
    LEFT_AT_NEAR = 4,   // the span's left end is the moved vert1 end
    RIGHT_AT_NEAR = 8,  // the span's right end is the moved vert2 end
    ENDS_AT_NEAR = LEFT_AT_NEAR | RIGHT_AT_NEAR,
    // Both ends within NEAR_Z of the eye: the line passes by the eye.
    BOTH_NEAR = MOVED_VERT1 | MOVED_VERT2 | ENDS_AT_NEAR,
};

// The wall's texture plane, from the line's unmoved ends (a1, d1) and
// (a2, d2) in the heading frame: column 0 at vert1, one repeat per 512 units
// along the line; row 0 at world height 0, one repeat per 512 units downward.
// The third components are eye height minus world height. Every item of the
// line shares it.
static void wall_plane(double a1, double d1, double a2, double d2, float len, Tvector *origin, Tvector *u, Tvector *v) {
    *origin = {a1, d1, view.z};
    *u = {(a2 - a1) * WALL_REPEAT / len, (d2 - d1) * WALL_REPEAT / len, 0};
    *v = {0, 0, WALL_REPEAT};
    rotateyxv(origin);
    rotateyxv(u);
    rotateyxv(v);
}

// A line with an end on the near plane whose span [C, D] has no width of its
// own: it runs through the near plane where the eye can see it, or within
// NEAR_Z of the eye. The item at eye height where the line crosses the eye's
// forward axis fills the region's whole height over [C, D] (unless it is an
// opening, or there is none: then the region stays as it is). (a1, d1) and
// (a2, d2) are the unmoved ends in the heading frame.
static void draw_at_eye(Tline *l, Tsector *s, Tclip *r, float C, float D, double a1, double d1, double a2, double d2) {
    double x1 = verts[l->vert1].x, y1 = verts[l->vert1].y;
    double x2 = verts[l->vert2].x, y2 = verts[l->vert2].y;
    double delta = a2 - a1;
    double h = (s->getzf(x1, y1) * a2 - s->getzf(x2, y2) * a1) / delta;
    Twall *at_eye = nullptr;
    for (long i = 0; i < l->itemsnum; i++) {
        double top = (l->items[i]->z1 * a2 - l->items[i]->z2 * a1) / delta;
        if (h <= view.z && view.z <= top) {
            at_eye = l->items[i];
            break;
        }
        h = top;
    }
    if (!at_eye || !(at_eye->flags & 3))
        return;
    portx1 = x1;
    porty1 = y1;
    portdx = x2 - x1;
    portdy = y2 - y1;
    Tvector origin, u, v;
    wall_plane(a1, d1, a2, d2, l->len, &origin, &u, &v);
    setdrawdata(&origin, &u, &v);
    r->cut(C, D);
    Tmonotone piece;
    r->clip(C, D, gymax, gymin, gymax, gymin, &piece);
    at_eye->draw(&piece);
    deltraps(piece.traps);
    close_span(r, D);
}

void Tline::draw(Tsector *s) {
    double x1 = verts[vert1].x, y1 = verts[vert1].y;
    double x2 = verts[vert2].x, y2 = verts[vert2].y;

    // Only lines reaching beyond the port line (strictly onto its left side)
    // can show: in front of the eye, or behind the portal being looked through.
    double s1 = portdx * (y1 - porty1) - portdy * (x1 - portx1);
    double s2 = portdx * (y2 - porty1) - portdy * (x2 - portx1);
    if (!(s1 > 0 || s2 > 0))
        return;
    const Portline outer;

    double a1, d1, a2, d2;
    rotatez(x1, y1, &a1, &d1);
    rotatez(x2, y2, &a2, &d2);
    const double ua1 = a1, ua2 = a2, ud1 = d1, ud2 = d2;

    int bits = 0;         // MOVED_VERT1, ..., RIGHT_AT_NEAR
    double p = 0, q = 0;  // distances of the vert1 and vert2 ends from the near plane
    float E = 0, F = 0, C = 0, D = 0;
    Tclip *r = cur_clip;

    if (d1 <= NEAR_Z && d2 <= NEAR_Z) {
        if (d1 < 0 && d2 < 0)
            return;
        if (a1 < 0 && a2 < 0)
            return;
        if (a1 > 0 && a2 > 0)
            return;
        if (d1 * std::fabs(a2) + d2 * std::fabs(a1) < 0)
            return;  // the line passes behind the eye
        bits = BOTH_NEAR;
    } else {
        if (d1 < NEAR_Z) {
            p = NEAR_Z - d1;
            q = d2 - NEAR_Z;
            a1 = (a1 * q + a2 * p) / (p + q);
            d1 = NEAR_Z;
            bits = MOVED_VERT1 | LEFT_AT_NEAR;
        } else if (d2 < NEAR_Z) {
            p = d1 - NEAR_Z;
            q = NEAR_Z - d2;
            a2 = (a1 * q + a2 * p) / (p + q);
            d2 = NEAR_Z;
            bits = MOVED_VERT2 | RIGHT_AT_NEAR;
        }
        E = projectx(a1, d1);
        F = projectx(a2, d2);
        C = E;
        D = F;
        if (r->xmin > C) {
            C = r->xmin;
            bits &= ~LEFT_AT_NEAR;
        }
        if (r->xmax < D) {
            D = r->xmax;
            bits &= ~RIGHT_AT_NEAR;
        }
    }

    if (!(C < D)) {
        // The line faces away (its vert1 end projects at or right of its vert2
        // end) or lies outside the region's x range, unless an end sits on the
        // near plane: then the line passes through the near plane where the eye
        // can see it, or within NEAR_Z of the eye.
        if (!(bits & ENDS_AT_NEAR))
            return;
        if (bits & LEFT_AT_NEAR)
            C = r->xmin;
        if (bits & RIGHT_AT_NEAR)
            D = r->xmax;
        if (!(C < D))
            return;
        draw_at_eye(this, s, r, C, D, ua1, ud1, ua2, ud2);
        outer.put_back();
        return;
    }

    // The visible part of the line, [C, D] on the screen.
    portx1 = x1;
    porty1 = y1;
    portdx = x2 - x1;
    portdy = y2 - y1;
    if (bits & MOVED_VERT1) {
        x1 = (x1 * q + x2 * p) / (p + q);
        y1 = (y1 * q + y2 * p) / (p + q);
    } else if (bits & MOVED_VERT2) {
        x2 = (x1 * q + x2 * p) / (p + q);
        y2 = (y1 * q + y2 * p) / (p + q);
    }
    double zf1 = s->getzf(x1, y1), zf2 = s->getzf(x2, y2);
    double zc1 = s->getzc(x1, y1), zc2 = s->getzc(x2, y2);
    float yf1 = projectz(zf1, d1), yf2 = projectz(zf2, d2);
    float yc1 = projectz(zc1, d1), yc2 = projectz(zc2, d2);
    carry(yf1, yf2, E, F, C, D);
    carry(yc1, yc2, E, F, C, D);

    r->cut(C, D);
    Tmonotone piece;
    // The floor from the line's floor edge down to the bottom of the region,
    // the ceiling from the top of the region down to the line's ceiling edge.
    r->clip(C, D, yf1, r->ymin, yf2, r->ymin, &piece);
    s->draw_floor(&piece);
    deltraps(piece.traps);
    r->clip(C, D, r->ymax, yc1, r->ymax, yc2, &piece);
    s->draw_ceiling(&piece);
    deltraps(piece.traps);

    // The items, stacked from the floor up. Only one band per x can stay open
    // in an x-monotone region: the uppermost open item's band replaces the
    // span in the region, or, with no open item, an empty trapezoid closes it.
    Tvector origin, u, v;
    wall_plane(ua1, ud1, ua2, ud2, len, &origin, &u, &v);
    Tmonotone R = {};
    float b1 = yf1, b2 = yf2;
    for (long i = 0; i < itemsnum; i++) {
        Twall *it = items[i];
        double z1 = it->z1, z2 = it->z2;
        if (bits & MOVED_VERT1)
            z1 = (z1 * q + z2 * p) / (p + q);
        if (bits & MOVED_VERT2)
            z2 = (z1 * q + z2 * p) / (p + q);
        if (exact_edges()) {
            z1 = band_top(z1, zf1, zc1);
            z2 = band_top(z2, zf2, zc2);
        }
        float t1 = projectz(z1, d1), t2 = projectz(z2, d2);
        carry(t1, t2, E, F, C, D);
        if (it->flags & 3) {
            r->clip(C, D, t1, b1, t2, b2, &piece);
            // A band cut off at the near plane that spans the eye's level
            // covers everything beside the eye on that side as well.
            if ((bits & LEFT_AT_NEAR) && t1 > 0 && b1 < 0)
                r->addbeg(&piece);
            else if ((bits & RIGHT_AT_NEAR) && t2 > 0 && b2 < 0)
                r->addend(&piece);
            // Again for every item: a portal's cluster changes the plane.
            setdrawdata(&origin, &u, &v);
            it->draw(&piece);
            deltraps(piece.traps);
        } else {
            deltraps(R.traps);
            r->clip(C, D, t1, b1, t2, b2, &R);
        }
        b1 = t1;
        b2 = t2;
    }
    if (R.traps) {
        Ttrap *last = R.traps;
        while (last->next)
            last = last->next;
        r->mid_last = last;
        r->restore(R.traps);
    } else {
        close_span(r, D);
    }
    outer.put_back();
}
