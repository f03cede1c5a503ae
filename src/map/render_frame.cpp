// One frame: the whole screen as the first clip region, the eye's cluster drawn
// into it front to back, and through portals the clusters behind.
#include <algorithm>
#include <cmath>

#include "clip/tclip.h"
#include "map/map.h"
#include "render/geom.h"

float gymin, gymax;
double portx1, porty1, portdx, portdy;

bool map_draw() {
    if (!cur_cluster)
        return false;
    if (scr_ox > 0 && scr_oy > 0)
        map->draw();
    return true;
}

// The screen's corners as centred offsets (x to the right, y up), clockwise in
// a y-up plane: top left, top right, bottom right, bottom left.
//
// At level view of 320 x 240 the rasterizer counts both ends of a span and the
// first row of a polygon up to a tolerance, and the corners sit on the
// outermost pixels: one unit inside the screen's right and bottom edges
// (scr_ox - 1 and 1 - scr_oy when the size is even). Tilted, or at any other
// size, each edge gives its pixels to one side only (see drawmp and
// exact_edges), so the region reaches one unit further right and down, onto
// the screen's own edges, for the last column and row to be inside.
static void screen_corners(bool level, int cx[4], int cy[4]) {
    int right = scr_dx - scr_ox - (level ? 1 : 0);
    int bottom = scr_oy - scr_dy + (level ? 1 : 0);
    cx[0] = cx[3] = -scr_ox;
    cx[1] = cx[2] = right;
    cy[0] = cy[1] = scr_oy;
    cy[2] = cy[3] = bottom;
}

// The first rule's frame: a level view at 320 x 240 (see exact_edges).
static bool level_view() { return !exact_edges(); }

bool screen_in_front() {
    int cx[4], cy[4];
    screen_corners(level_view(), cx, cy);
    for (int k = 0; k < 4; k++) {
        // The depth of the corner's direction once roll and pitch are undone,
        // as rotatexyp computes it.
        double z1 = cy[k] * cosy - cx[k] * siny;
        double y2 = scr_foc * cosx + z1 * sinx;
        if (!(y2 >= SCREEN_DEPTH_MIN * scr_foc))
            return false;
    }
    return true;
}

double screen_pitch_limit() {
    // Rolled, a corner at distance r from the centre can come to lie straight
    // above or below it: its depth is then scr_foc cos p - r sin p, which
    // meets the least depth at this pitch.
    int cx[4], cy[4];
    screen_corners(false, cx, cy);
    double r = 0;
    for (int k = 0; k < 4; k++)
        r = std::max(r, std::hypot((double)cx[k], (double)cy[k]));
    double f = scr_foc;
    return std::acos(SCREEN_DEPTH_MIN * f / std::hypot(f, r)) - std::atan2(r, f);
}

// The screen region of a frame. Clipping happens in the heading frame's
// projection, where walls stay vertical. There the screen rectangle, turned
// back through pitch and roll, is a convex quadrilateral; it is swept left to
// right into trapezoids with vertical sides, one for each stretch between two
// corners' x.
void makeclip(Tclip *c) {
    int cx[4], cy[4];
    screen_corners(level_view(), cx, cy);
    float X[4], Y[4];
    for (int k = 0; k < 4; k++)
        rotatexyp(static_cast<double>(cx[k]), static_cast<double>(scr_foc), static_cast<double>(cy[k]), &X[k], &Y[k]);

    int left = 0;
    c->xmin = c->xmax = X[0];
    c->ymin = c->ymax = Y[0];
    for (int k = 1; k < 4; k++) {
        if (X[k] < c->xmin) {
            c->xmin = X[k];
            left = k;
        }
        if (X[k] > c->xmax)
            c->xmax = X[k];
        if (Y[k] < c->ymin)
            c->ymin = Y[k];
        if (Y[k] > c->ymax)
            c->ymax = Y[k];
    }
    c->traps = nullptr;

    int top = csegment, bot = csegment + 1;
    csegment += 2;

    // From the leftmost corner, forward runs along the upper boundary and
    // backward along the lower one. A vertical left side is stepped over.
    int u = left, w = left;
    while (X[(u + 1) & 3] == X[u])
        u = (u + 1) & 3;
    while (X[(w + 3) & 3] == X[w])
        w = (w + 3) & 3;
    int un = (u + 1) & 3, wn = (w + 3) & 3;
    // Each number names the edge between a chain's current corner and the next.
    auto upper = [&] { setsegline(top, X[u], Y[u], X[un], Y[un]); };
    auto lower = [&] { setsegline(bot, X[w], Y[w], X[wn], Y[wn]); };
    upper();
    lower();
    float x = X[left];
    float yt = Y[u], yb = Y[w];

    Ttrap **tail = &c->traps;
    while (x < c->xmax) {
        Ttrap *t;
        if (X[un] == X[wn]) {
            // Both boundaries reach a corner at the same x.
            t = new Ttrap(X[un], yt, yb, Y[un], Y[wn], top, bot, nullptr);
            x = X[un];
            yt = Y[un];
            yb = Y[wn];
            u = un;
            un = (u + 1) & 3;
            w = wn;
            wn = (w + 3) & 3;
            top = csegment;
            bot = csegment + 1;
            csegment += 2;
            upper();
            lower();
        } else if (X[wn] > X[un]) {
            // The upper boundary turns first; the lower edge goes on through it.
            float xn = X[un];
            long double dl = static_cast<long double>(xn) - x;
            long double dr = static_cast<long double>(X[wn]) - xn;
            float yi = static_cast<float>((yb * dr + Y[wn] * dl) / (dl + dr));
            t = new Ttrap(xn, yt, yb, Y[un], yi, top, bot, nullptr);
            x = xn;
            yt = Y[un];
            yb = yi;
            u = un;
            un = (u + 1) & 3;
            top = csegment;
            csegment += 1;
            upper();
        } else {
            // The lower boundary turns first (or the order is undefined).
            float xn = X[wn];
            long double dl = static_cast<long double>(xn) - x;
            long double dr = static_cast<long double>(X[un]) - xn;
            float yi = static_cast<float>((yt * dr + Y[un] * dl) / (dl + dr));
            t = new Ttrap(xn, yt, yb, yi, Y[wn], top, bot, nullptr);
            x = xn;
            yt = yi;
            yb = Y[wn];
            w = wn;
            wn = (w + 3) & 3;
            bot = csegment;
            csegment += 1;
            lower();
        }
        *tail = t;
        tail = &t->next;
    }
}

// A whole number held within the range of an int.
static int clamp_int(double x) {
    if (!(x > -2e9))
        return x > 0 ? 2000000000 : -2000000000;
    if (x > 2e9)
        return 2000000000;
    return (int)x;
}

void Tmap::draw() {
    if (!cur_cluster)
        return;
    if (!screen_in_front())
        return;
    csegment = 1;
    seglines_kept = !level_view();
    Tclip screen = {};
    makeclip(&screen);
    set_cur_clip(&screen);
    gymax = screen.ymax;
    gymin = screen.ymin;
    // The contours take lines within these limits: rounded outward, so that a
    // line reaching only the sliver of a tilted region's corner beyond the
    // last whole x is still drawn (truncated toward zero, the limits fell
    // inside the region and left that corner undrawn). At level view the
    // region's ends are whole numbers already.
    MIN_LX = clamp_int(std::floor(screen.xmin));
    MAX_LX = clamp_int(std::ceil(screen.xmax));
    if (drawn_all) {
        for (Tcluster *c : drawn)
            c->reset_contours();
    } else {
        for (long i = 0; i < clustersnum; i++)
            clusters[i].reset_contours();
        drawn_all = true;
    }
    drawn.clear();
    // A line through the eye across the heading: its left side is the half
    // plane in front of the eye.
    portx1 = view.x - 100 * cosz;
    porty1 = view.y - 100 * sinz;
    portdx = 200 * cosz;
    portdy = 200 * sinz;
    cur_cluster->draw();
    deltraps(screen.traps);
}
