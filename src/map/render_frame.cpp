// One frame: the whole screen as the first clip region, the eye's cluster drawn
// into it front to back, and through portals the clusters behind.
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

namespace {
// The screen's corners, clockwise in a y-up plane: top left, top right, bottom
// right, bottom left; one unit inside the screen's right and bottom edges, so
// every corner is a real pixel.
struct Corners {
    int x[4], y[4];
};
}  // namespace

static Corners screen_corners() {
    return {{-scr_ox, scr_ox - 1, scr_ox - 1, -scr_ox}, {scr_oy, scr_oy, 1 - scr_oy, 1 - scr_oy}};
}

// The screen region is built by carrying the screen's corners back through roll
// and pitch; that needs every corner in front of the eye afterwards. The
// player's pitch limit keeps it so; a view placed beyond it has no screen
// region and draws nothing.
static bool corners_in_front() {
    const Corners c = screen_corners();
    for (int k = 0; k < 4; k++) {
        double z1 = c.y[k] * cosy - c.x[k] * siny;
        double y2 = scr_foc * cosx + z1 * sinx;
        if (!(y2 > 0))
            return false;
    }
    return true;
}

// The screen region of a frame. Clipping happens in the heading frame's
// projection, where walls stay vertical. There the screen rectangle, turned
// back through pitch and roll, is a convex quadrilateral; it is swept left to
// right into trapezoids with vertical sides, one for each stretch between two
// corners' x.
void makeclip(Tclip *c)
{
    const Corners corner = screen_corners();
    float X[4], Y[4];
    for (int k = 0; k < 4; k++)
        rotatexyp(static_cast<double>(corner.x[k]), static_cast<double>(scr_foc), static_cast<double>(corner.y[k]),
                  &X[k], &Y[k]);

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
        }
        *tail = t;
        tail = &t->next;
    }
}

// Truncation toward zero, held within the range of an int.
static int trunc_int(float x) {
    if (!(x > -2e9f))
        return x > 0 ? 2000000000 : -2000000000;
    if (x > 2e9f)
        return 2000000000;
    return (int)x;
}

void Tmap::draw() {
    if (!cur_cluster)
        return;
    if (!corners_in_front())
        return;
    csegment = 1;
    Tclip screen = {};
    makeclip(&screen);
    set_cur_clip(&screen);
    gymax = screen.ymax;
    gymin = screen.ymin;
    MIN_LX = trunc_int(screen.xmin);
    MAX_LX = trunc_int(screen.xmax);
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
