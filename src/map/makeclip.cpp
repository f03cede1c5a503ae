// The screen region of a frame.
//
// Clipping happens in the heading frame's projection, where walls stay
// vertical. There the screen rectangle, turned back through pitch and roll,
// is a convex quadrilateral; it is swept left to right into trapezoids with
// vertical sides, one for each stretch between two corners' x.
#include "map/tmap.h"
#include "clip/tclip.h"
#include "render/geom.h"

void makeclip(Tclip *c)
{
    // Clockwise around the screen in a y-up plane: top left, top right,
    // bottom right, bottom left; one unit inside the screen's right and
    // bottom edges, so every corner is a real pixel.
    const int cx[4] = {-scr_ox, scr_ox - 1, scr_ox - 1, -scr_ox};
    const int cy[4] = {scr_oy, scr_oy, 1 - scr_oy, 1 - scr_oy};
    float X[4], Y[4];
    for (int k = 0; k < 4; k++)
        rotatexyp(static_cast<double>(cx[k]), static_cast<double>(scr_foc), static_cast<double>(cy[k]), &X[k],
                  &Y[k]);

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
