// The span rasterizer. A surface is a plane o + s*u + t*w in the camera frame;
// setdrawdata turns it into three gradients so that every pixel's texture
// coordinates are two ratios of linear functions of the pixel offset. drawmp
// carries the heading-frame trapezoids of a region onto the real screen,
// drawpolyhor cuts each polygon into rows, and a span routine writes texels:
// drawlinehor divides once per span (the depth is constant along the row, as on
// level floors and ceilings), drawlinetilt divides at every pixel. The row
// walks and the span routines are built once for each instruction set the
// program can run on (see Tspans), and the best one the processor has is used.
#include "render/draw.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// The SSE2 and AVX2 span routines are built for x86 processors only; anywhere
// else (WebAssembly, say) the plain loops draw the same pixels.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define SPANS_X86 1
#include <immintrin.h>
#endif

#include "clip/ttrap.h"
#include "map/ttexture.h"

unsigned char *buffer;
int scr_len;
unsigned char **ytbl;
Ttexture *curtxt;
Tvector PERSP_A, PERSP_B, PERSP_C;
void (*drawline)(int x1, int x2, int y);
void (*drawpoly)(float *xs, float *ys, int n);

// The frame of the last draw_init. The regions that reach the rasterizer lie
// inside the screen only up to rounding, so every span is clamped to these
// columns and rows once, before its loop; nothing is ever written outside.
static int frame_w, frame_h;

// A span end or a first row further off the frame than this is not followed
// pixel by pixel: its state is computed at the frame's edge directly. Up to
// this distance the skipped part is stepped exactly as drawing would step it,
// so a clamped span or polygon shows the same texels as an unclamped one.
static const int SKIP_EXACT = 4096;

// A level span steps its texture position in 16.16 fixed point, and its step,
// truncated to that, is off by up to a 65536th of a texel a pixel. Over 320
// columns the drift stays far below a texel; on a wider frame a longer span
// is drawn in pieces of this many visible columns, each started afresh from
// the plane, so that it never drifts further than a span of a 320-column
// frame does. (At 320 x 240 and below no span is cut: every pixel is as it
// always was.)
static const int HOR_PIECE = 320;

// Span ends are converted to int saturated at this magnitude: a coordinate
// this far off the frame is meaningless, and beyond int it would be undefined.
static const double END_LIMIT = 1073741824.0;

// Rows the row table has room for. The frame loop calls draw_init every frame
// with the same size, so the table is made again only when it must grow.
static int ytbl_rows;

void draw_init(unsigned char *buf, int w, int h) {
    buffer = buf;
    scr_len = (w + 3) & ~3;
    if (h < 0)
        h = 0;
    if (!ytbl || h > ytbl_rows) {
        delete[] ytbl;
        ytbl = new unsigned char *[h > 0 ? h : 1];
        ytbl_rows = h;
    }
    for (int i = 0; i < h; i++)
        ytbl[i] = buf + (std::ptrdiff_t)i * scr_len;
    frame_w = w;
    frame_h = h;
}

void draw_done() {
    delete[] ytbl;
    ytbl = nullptr;
    ytbl_rows = 0;
    frame_w = frame_h = 0;
}

void setdrawtexture(int i) { curtxt = &textures[i]; }

void setdrawdata(Tvector *o, Tvector *u, Tvector *w) {
    // The ray through pixel offset (X, Y) is (X, scr_foc, Y); each gradient is
    // a cross product reordered to match it: first, third, second * scr_foc.
    PERSP_A.x = o->y * w->z - o->z * w->y;
    PERSP_A.y = o->x * w->y - o->y * w->x;
    PERSP_A.z = (o->z * w->x - o->x * w->z) * scr_foc;
    PERSP_B.x = o->z * u->y - o->y * u->z;
    PERSP_B.y = o->y * u->x - o->x * u->y;
    PERSP_B.z = (o->x * u->z - o->z * u->x) * scr_foc;
    PERSP_C.x = u->z * w->y - u->y * w->z;
    PERSP_C.y = u->y * w->x - u->x * w->y;
    PERSP_C.z = (u->x * w->z - u->z * w->x) * scr_foc;

    // When the denominator hardly changes along a row, one division per span
    // is enough.
    if (1000 * std::fabs(PERSP_C.x) < std::fabs(PERSP_C.y) ||
        1000 * std::fabs(PERSP_C.x) < std::fabs(PERSP_C.z) / scr_foc)
        drawline = drawlinehor;
    else
        drawline = drawlinetilt;
    drawpoly = drawpolyhor;
}

void rotateyxpn(float *xs, float *ys, int n) {
    for (int i = 0; i < n; i++) {
        float x = xs[i], y = ys[i];
        if (sinx != 0 || siny != 0)
            rotateyxp(x, scr_foc, y, &x, &y);
        xs[i] = x + scr_ox;
        ys[i] = scr_oy - y;
    }
}

static void drawpolysplit(const double *xs, const double *ys, int n);

void drawmp(Tmonotone *m) {
    bool tilted = exact_edges();  // or a frame of another size (see geom.h)
    float xprev = m->xmin;
    for (Ttrap *t = m->traps; t; t = t->next) {
        if (t->x == xprev)
            continue;  // zero width: the next one starts where this one did
        double e = xprev, c = t->x;
        double ytl = t->ytl, ybl = t->ybl, ytr = t->ytr, ybr = t->ybr;
        if (tilted) {
            // Tilted, the edges come from their segments' own lines (see
            // seglineat), so that neighbours meet without a rounding seam.
            ytl = seglineat(t->topseg, e, t->ytl);
            ytr = seglineat(t->topseg, c, t->ytr);
            ybl = seglineat(t->botseg, e, t->ybl);
            ybr = seglineat(t->botseg, c, t->ybr);
        }
        double hx[4], hy[4];
        int n = 0;
        bool left = ytl >= ybl, right = ytr >= ybr;
        // Each corner's x and y on one line.
        // clang-format off
        if (left && right) {
            hx[0] = e; hy[0] = ytl;
            hx[1] = e; hy[1] = ybl;
            hx[2] = c; hy[2] = ybr;
            hx[3] = c; hy[3] = ytr;
            n = 4;
        } else if (left || right) {
            // The top and bottom edges cross inside: only the triangle on the
            // non-empty side, up to the crossing, is covered.
            double d1 = ytl - ybl, d2 = ytr - ybr;
            double cx = (e * d2 - c * d1) / (d2 - d1);
            double cy = ((ytr * e - ytl * c) * (ybr - ybl) - (ybr * e - ybl * c) * (ytr - ytl)) / ((d2 - d1) * (c - e));
            if (!tilted) {
                cx = (float)cx;
                cy = (float)cy;
            }
            if (right) {
                hx[0] = cx; hy[0] = cy;
                hx[1] = c;  hy[1] = ybr;
                hx[2] = c;  hy[2] = ytr;
            } else {
                hx[0] = e;  hy[0] = ytl;
                hx[1] = e;  hy[1] = ybl;
                hx[2] = cx; hy[2] = cy;
            }
            n = 3;
        }
        // clang-format on
        if (n && tilted) {
            // Carried to the screen without rounding to float: polygons that
            // meet along a side, each with its own corners on it, then see one
            // line there up to double rounding.
            double xs[4], ys[4];
            for (int v = 0; v < n; v++) {
                double sx, sy;
                rotateyxpd(hx[v], scr_foc, hy[v], &sx, &sy);
                xs[v] = sx + scr_ox;
                ys[v] = scr_oy - sy;
            }
            drawpolysplit(xs, ys, n);
        } else if (n) {
            float xs[4], ys[4];
            for (int v = 0; v < n; v++) {
                xs[v] = (float)hx[v];
                ys[v] = (float)hy[v];
            }
            rotateyxpn(xs, ys, n);
            drawpoly(xs, ys, n);
        }
        xprev = t->x;
    }
}

#define SPAN_BODY static inline __attribute__((always_inline))

// A span end in pixels, saturated (see END_LIMIT); NaN gives the low limit.
// (Written as two selections, which the compiler makes a maximum and a
// minimum instruction.)
SPAN_BODY int spanend(double d) {
    d = d > -END_LIMIT ? d : -END_LIMIT;
    d = d < END_LIMIT ? d : END_LIMIT;
    return (int)d;
}

SPAN_BODY double edgeslope(const float *xs, const float *ys, int a, int b) {
    double dy = (double)ys[b] - ys[a];
    return dy != 0 ? ((double)xs[b] - xs[a]) / dy : 0;
}

// Tilted polygons: every pixel to exactly one polygon.
//
// At level view the polygons meet on vertical sides that fall on the same
// column whichever polygon computes them, and the screen region's corners lie
// on the outermost pixels, so the rule of drawpolyhor (both span ends and the
// first row counted up to a tolerance, the last row truncated) covers every
// pixel. Carried through pitch and roll, the same sides come out slanted and a
// rounding error off: that rule then drops rows at the bottom of the screen
// and counts a pixel on a shared edge for both polygons. Even at level view
// that rule counts some pixels twice (a whole row where a band meets the one
// below it) and, rarely, none; at 320 x 240 it stays, with the frames it has
// always drawn, while at every other size level views take the rule below as
// well (exact_edges): at a larger frame its doubled rows and columns grow with
// the picture, and the float corners of drawpolyhor lose the tolerance's
// precision (a float near 3840 is good to 0.0002 of a pixel).
//
// Tilted, a pixel is one point, sampled a tolerance right of and below its
// centre, and belongs to the polygon that holds that point, with each edge's
// points given to the polygon on its right (for a left edge) or below it (for
// a top edge). Two polygons on one edge then split its pixels exactly, as long
// as both compute the edge alike: both carry the same corners to the screen in
// double (see drawmp), both take the edge from its upper end, and its x in a
// row is evaluated there directly, never stepped from row to row (the sum
// would depend on the row a polygon starts at). The screen region reaches one
// unit beyond the last column and row for this rule (see makeclip), and the
// tolerance keeps the screen's own edges, a rounding error off after the turn
// there and back, on the right side of the outermost pixels.
static const double EDGE_TOL = 0.0001;

// The smallest whole number at or above d, saturated as spanend is. The
// conversion truncates toward zero, so one is added where that fell short.
SPAN_BODY int ceilend(double d) {
    if (d >= -END_LIMIT && d <= END_LIMIT) {
        int i = (int)d;
        return i + (i < d);
    }
    return d > 0 ? (int)END_LIMIT : -(int)END_LIMIT;
}

// The rows of a tilted polygon by that rule: split_start sets the walk up
// (false when it has no rows on the screen), rows_next gives one row's span
// after another, as for a level view's below.
struct Tsplitrows {
    const double *xs, *ys;
    int n, bot;
    int row[4];      // each vertex's row: the first whose sample lies at or below it
    int i, j, k, l;  // left edge from vertex i to j, right edge from k to l
    int y, y1;
    double tol;
    double sl, bl, sr, br;  // in row y an edge lies at base + slope * y
};

// An edge's slope and base, both from the edge alone.
SPAN_BODY void split_edge(const Tsplitrows &r, int a, int b, double &slope, double &base) {
    double dy = r.ys[b] - r.ys[a];
    slope = dy != 0 ? (r.xs[b] - r.xs[a]) / dy : 0;
    base = r.xs[a] + slope * (r.tol - r.ys[a]) - r.tol;
}

SPAN_BODY bool split_start(Tsplitrows &r, const double *xs, const double *ys, int n) {
    int top = 0, bot = 0;
    double xlo = xs[0], xhi = xs[0];
    for (int v = 0; v < n; v++) {
        if (!std::isfinite(xs[v]) || !std::isfinite(ys[v]))
            return false;  // a degenerate projection: no meaningful pixels
        if (ys[v] < ys[top])
            top = v;
        if (ys[v] > ys[bot])
            bot = v;
        xlo = std::min(xlo, xs[v]);
        xhi = std::max(xhi, xs[v]);
    }
    if (xhi < 0 || xlo >= scr_dx)
        return false;
    // The screen region's corners are floats, whose rounding grows with the
    // frame: the tolerance grows with it, from 0.0001 at 320 x 240 and below.
    r.tol = EDGE_TOL * std::max(1.0, scr_foc / 160.0);
    for (int v = 0; v < n; v++)
        r.row[v] = ceilend(ys[v] - r.tol);
    int y0 = std::max(r.row[top], 0), y1 = std::min(r.row[bot], scr_dy);
    if (y0 >= y1)
        return false;

    // From the top vertex the left chain runs by increasing index, the right
    // one by decreasing index, both down to the bottom vertex. An edge is in
    // force for the rows from its upper end's to just before its lower end's.
    r.xs = xs;
    r.ys = ys;
    r.n = n;
    r.bot = bot;
    r.y = y0;
    r.y1 = y1;
    r.i = top;
    r.j = (top + 1) % n;  // left edge
    r.k = top;
    r.l = (top - 1 + n) % n;  // right edge
    split_edge(r, r.i, r.j, r.sl, r.bl);
    split_edge(r, r.k, r.l, r.sr, r.br);
    return true;
}

SPAN_BODY bool rows_next(Tsplitrows &r, int &x1, int &x2, int &y) {
    if (r.y >= r.y1)
        return false;
    y = r.y++;
    int n = r.n, bot = r.bot;
    if (r.i != bot && r.row[r.j] <= y) {
        do {
            r.i = r.j;
            r.j = (r.j + 1) % n;
        } while (r.i != bot && r.row[r.j] <= y);
        split_edge(r, r.i, r.j, r.sl, r.bl);
    }
    if (r.k != bot && r.row[r.l] <= y) {
        do {
            r.k = r.l;
            r.l = (r.l - 1 + n) % n;
        } while (r.k != bot && r.row[r.l] <= y);
        split_edge(r, r.k, r.l, r.sr, r.br);
    }
    x1 = ceilend(r.bl + r.sl * y);
    x2 = ceilend(r.br + r.sr * y);
    return true;
}

// The rows of a polygon, one span after another: rows_start sets the walk up
// (false when the polygon has no rows on the screen), rows_next gives the next
// row's span [x1, x2) of row y (false after the last). Inlined into each set's
// polygon routine, the walk feeds its span routine with no call between them.
struct Trows {
    const float *xs, *ys;
    int n, top;
    int i, j, k, l;  // left edge from vertex i to j, right edge from k to l
    int y, ylast;
    double sl, xl, sr, xr;
};

SPAN_BODY bool rows_start(Trows &r, const float *xs, const float *ys, int n) {
    if (n < 3)
        return false;
    // A vertex at infinity or NaN comes from a degenerate projection; such a
    // polygon has no meaningful pixels.
    for (int i = 0; i < n; i++)
        if (!std::isfinite(xs[i]) || !std::isfinite(ys[i]))
            return false;

    int top = 0;
    float ytop = ys[0], ymax = ys[0], xlo = xs[0], xhi = xs[0];
    for (int i = 1; i < n; i++) {
        if (ys[i] < ytop) {
            top = i;
            ytop = ys[i];
        }
        if (ys[i] > ymax)
            ymax = ys[i];
        if (xs[i] < xlo)
            xlo = xs[i];
        if (xs[i] > xhi)
            xhi = xs[i];
    }
    if (std::trunc(xhi) < 0 || ymax < 0 || std::trunc(xlo) >= scr_dx || ytop >= scr_dy)
        return false;

    // Pixels are sampled at integer rows: a row a hair above the top still counts.
    double fy0 = std::ceil(ytop - 0.0001);
    if (fy0 < -SKIP_EXACT)
        fy0 = 0;  // far above the frame: start the edges at its top row directly
    int y0 = (int)fy0;
    double flast = std::trunc(ymax);
    int ylast = flast < scr_dy - 1 ? (int)flast : scr_dy - 1;

    // Left edge: increasing indices from the top vertex; right edge: decreasing.
    int i = top, j = (top + 1) % n;
    while (std::ceil(ys[j] - 0.0001) <= y0 && ys[i] < ymax && j != top) {
        i = j;
        j = (j + 1) % n;
    }
    int k = top, l = (top - 1 + n) % n;
    while (std::ceil(ys[l] - 0.0001) <= y0 && ys[k] < ymax && l != top) {
        k = l;
        l = (l - 1 + n) % n;
    }
    r.xs = xs;
    r.ys = ys;
    r.n = n;
    r.top = top;
    r.i = i;
    r.j = j;
    r.k = k;
    r.l = l;
    r.y = y0;
    r.ylast = ylast;
    r.sl = edgeslope(xs, ys, i, j);
    r.xl = xs[i] + r.sl * (y0 - (double)ys[i]);
    r.sr = edgeslope(xs, ys, k, l);
    r.xr = xs[k] + r.sr * (y0 - (double)ys[k]);
    return true;
}

SPAN_BODY bool rows_next(Trows &r, int &x1, int &x2, int &y) {
    if (r.y > r.ylast)
        return false;
    y = r.y;
    const float *xs = r.xs, *ys = r.ys;
    int n = r.n, top = r.top;
    if (y > ys[r.j]) {
        do {
            if (r.j == top)
                return false;
            r.i = r.j;
            r.j = (r.j + 1) % n;
        } while (ys[r.j] < y);
        if (r.j == top)
            return false;
        r.sl = edgeslope(xs, ys, r.i, r.j);
        r.xl = xs[r.i] + r.sl * (y - (double)ys[r.i]);
    }
    if (y > ys[r.l]) {
        do {
            if (r.l == top)
                return false;
            r.k = r.l;
            r.l = (r.l - 1 + n) % n;
        } while (ys[r.l] < y);
        if (r.l == top)
            return false;
        r.sr = edgeslope(xs, ys, r.k, r.l);
        r.xr = xs[r.k] + r.sr * (y - (double)ys[r.k]);
    }
    // Both ends count up to the same tolerance.
    x1 = spanend(std::ceil(r.xl - 0.0001));
    x2 = spanend(std::floor(r.xr + 0.0001)) + 1;
    r.xl += r.sl;
    r.xr += r.sr;
    r.y++;
    return true;
}

// The low 32 bits of the value truncated toward zero (0 for infinity or NaN,
// which a denominator of 0 on the horizon row gives).
SPAN_BODY uint32_t low32(double d) {
#if defined(SPANS_X86) && defined(__x86_64__)
    // The processor's conversion gives INT64_MIN for anything out of range;
    // only then is the value looked at again.
    int64_t i = _mm_cvttsd_si64(_mm_set_sd(d));
    if (i != INT64_MIN)
        return (uint32_t)i;
#endif
    if (d > -9.2e18 && d < 9.2e18)
        return (uint32_t)(int64_t)d;
    if (!std::isfinite(d))
        return 0;
    return (uint32_t)(int64_t)std::fmod(d, 4294967296.0);  // exact for any double
}

#ifdef QUORL_COUNT_WRITES
unsigned *draw_writes;
#endif

// Clamps the span [x1, x2) of row y to the frame. False when none of it is
// inside; otherwise xb..xe is the part to write and skip its offset from x1.
SPAN_BODY bool clampspan(int x1, int x2, int y, int &xb, int &xe, uint32_t &skip) {
    if (y < 0 || y >= frame_h)
        return false;
    xb = x1 > 0 ? x1 : 0;
    xe = x2 < frame_w ? x2 : frame_w;
    if (xb >= xe)
        return false;
    skip = (uint32_t)((int64_t)xb - x1);
#ifdef QUORL_COUNT_WRITES
    if (draw_writes)
        for (int x = xb; x < xe; x++)
            draw_writes[(std::ptrdiff_t)y * frame_w + x]++;
#endif
    return true;
}

// What stays the same for every span of a surface: its texture and the
// gradients' column steps, taken once per polygon.
struct Thorpoly {
    double xsize, ysize;
    const unsigned char *px;
    uint32_t xm, ym;
    uint32_t vs, vm;  // the row at its offset: (v >> vs) & vm
    bool fast;        // the texel row can land at its offset so
    std::size_t xw;
};
struct Ttiltpoly {
    double xsize, ysize;
    double dU, dV, dD;
    const unsigned char *px;
    uint32_t xm, ym;
    std::size_t xw;
};

// What a span routine needs once its span is clamped to the frame.
struct Thorspan {
    unsigned char *p;
    int n;
    uint32_t u, v, du, dv;  // 16.16 fixed point
    const unsigned char *px;
    uint32_t xm, vs, vm;  // column (u >> 16) & xm, row at its offset (v >> vs) & vm
};
struct Ttiltspan {
    unsigned char *p;
    int n;
    double U, V, D, dU, dV, dD;  // running sums and their steps
    const unsigned char *px;
    uint32_t xm, ym;  // texel (trunc(U / D) & xm, trunc(V / D) & ym)
    std::size_t xw;   // texture width
};

SPAN_BODY void hor_poly(Thorpoly &c) {
    c.xsize = (double)curtxt->xsize;
    c.ysize = (double)curtxt->ysize;
    c.px = curtxt->pixels;
    c.xm = (uint32_t)curtxt->xsize - 1;
    c.ym = (uint32_t)curtxt->ysize - 1;
    c.xw = (std::size_t)curtxt->xsize;
    int xsh = __builtin_ctzl((unsigned long)curtxt->xsize);
    // The texel row lands directly at its offset: ((v >> 16) & ym) << xsh is
    // v >> (16 - xsh) with only the row bits kept.
    c.fast = xsh <= 16 && ((uint64_t)c.ym << xsh) <= 0xffffffffu;
    c.vs = c.fast ? (uint32_t)(16 - xsh) : 16;
    c.vm = c.fast ? c.ym << xsh : c.ym;
}

// The span of drawlinehor: false when nothing is left to draw the fast way
// (nothing of the span is in the frame, or a texture too large for the texel
// row to land at its offset, which this routine then draws itself).
SPAN_BODY bool hor_row(const Thorpoly &c, int x1, int x2, int y, Thorspan &s) {
    int xb, xe;
    uint32_t skip;
    if (!clampspan(x1, x2, y, xb, xe, skip))
        return false;
    double X = (double)x1 - scr_ox, Y = (double)y - scr_oy;
    // The column term of the denominator is negligible on these planes.
    double k = 65536 / (PERSP_C.y * Y + PERSP_C.z);
    uint32_t u = low32((PERSP_A.x * X + PERSP_A.y * Y + PERSP_A.z) * c.xsize * k);
    uint32_t v = low32((PERSP_B.x * X + PERSP_B.y * Y + PERSP_B.z) * c.ysize * k);
    uint32_t du = low32(c.xsize * PERSP_A.x * k);
    uint32_t dv = low32(c.ysize * PERSP_B.x * k);
    // Where the loop would have been at the first column inside the frame.
    u += skip * du;
    v += skip * dv;
    unsigned char *p = ytbl[y] + xb;
    int n = xe - xb;
    if (c.fast) {
        s = Thorspan{p, n, u, v, du, dv, c.px, c.xm, c.vs, c.vm};
        return true;
    }
    for (; n > 0; n--) {
        *p++ = c.px[((v >> 16) & c.ym) * c.xw + ((u >> 16) & c.xm)];
        u += du;
        v += dv;
    }
    return false;
}

SPAN_BODY void tilt_poly(Ttiltpoly &c) {
    c.xsize = (double)curtxt->xsize;
    c.ysize = (double)curtxt->ysize;
    c.dU = c.xsize * PERSP_A.x;
    c.dV = c.ysize * PERSP_B.x;
    c.dD = PERSP_C.x;
    c.px = curtxt->pixels;
    c.xm = (uint32_t)curtxt->xsize - 1;
    c.ym = (uint32_t)curtxt->ysize - 1;
    c.xw = (std::size_t)curtxt->xsize;
}

// The span of drawlinetilt: false when nothing of it is in the frame.
SPAN_BODY bool tilt_row(const Ttiltpoly &c, int x1, int x2, int y, Ttiltspan &s) {
    int xb, xe;
    uint32_t skip;
    if (!clampspan(x1, x2, y, xb, xe, skip))
        return false;
    double X = (double)x1 - scr_ox, Y = (double)y - scr_oy;
    double U = (PERSP_A.x * X + PERSP_A.y * Y + PERSP_A.z) * c.xsize;
    double V = (PERSP_B.x * X + PERSP_B.y * Y + PERSP_B.z) * c.ysize;
    double D = PERSP_C.x * X + PERSP_C.y * Y + PERSP_C.z;
    double dU = c.dU, dV = c.dV, dD = c.dD;
    // The running sums are stepped over the columns left of the frame as the
    // loop would step them; a start absurdly far off is jumped to directly.
    if (skip <= (uint32_t)SKIP_EXACT) {
        for (uint32_t k = 0; k < skip; k++) {
            U += dU;
            V += dV;
            D += dD;
        }
    } else {
        U += skip * dU;
        V += skip * dV;
        D += skip * dD;
    }
    s = Ttiltspan{ytbl[y] + xb, xe - xb, U, V, D, dU, dV, dD, c.px, c.xm, c.ym, c.xw};
    return true;
}

// Truncation toward zero as the processor's conversion does it: a value out of
// int range (or NaN, from a zero denominator) gives INT_MIN, never undefined.
SPAN_BODY int32_t trunc32(double d) {
    if (d > -2147483649.0 && d < 2147483648.0)
        return (int32_t)d;
    return INT32_MIN;
}

// The span routines come in sets, each built for an instruction set and all
// writing the same pixels. The plain C++ loops build anywhere; the SSE2 set is
// the x86-64 baseline; the AVX2 set (with FMA, which the build never contracts
// into: -ffp-contract=off keeps every product and sum rounded on its own) is
// taken at run time when the processor has it. Each set has the two span
// routines and a polygon routine that walks the rows into them directly.
struct Tspans {
    const char *name;
    void (*hor)(int x1, int x2, int y);
    void (*tilt)(int x1, int x2, int y);
    void (*poly)(float *xs, float *ys, int n);                 // level view (drawpolyhor)
    void (*split)(const double *xs, const double *ys, int n);  // tilted (drawpolysplit)
};

// The three routines of a set from its two span kernels, all built with the
// set's instruction set (ATTR). A polygon whose span routine is neither of
// this file's (a test's, say) is walked into that routine row by row.
#define SPAN_SET(set, ATTR, hork, tiltk)                                                                               \
    ATTR SPAN_BODY void horpieces_##set(const Thorpoly &c, int x1, int x2, int y) {                                    \
        Thorspan s;                                                                                                    \
        int first = x1 > 0 ? x1 : 0, last = x2 < frame_w ? x2 : frame_w;                                               \
        for (; last - first > HOR_PIECE; x1 = first += HOR_PIECE)                                                      \
            if (hor_row(c, x1, first + HOR_PIECE, y, s))                                                               \
                hork(s);                                                                                               \
        if (hor_row(c, x1, x2, y, s))                                                                                  \
            hork(s);                                                                                                   \
    }                                                                                                                  \
    ATTR static void hor_##set(int x1, int x2, int y) {                                                                \
        Thorpoly c;                                                                                                    \
        hor_poly(c);                                                                                                   \
        horpieces_##set(c, x1, x2, y);                                                                                 \
    }                                                                                                                  \
    ATTR static void tilt_##set(int x1, int x2, int y) {                                                               \
        Ttiltpoly c;                                                                                                   \
        tilt_poly(c);                                                                                                  \
        Ttiltspan s;                                                                                                   \
        if (tilt_row(c, x1, x2, y, s))                                                                                 \
            tiltk(s);                                                                                                  \
    }                                                                                                                  \
    template <class R>                                                                                                 \
    ATTR SPAN_BODY void walk_##set(R &r) {                                                                             \
        int x1, x2, y;                                                                                                 \
        if (drawline == drawlinetilt) {                                                                                \
            Ttiltpoly c;                                                                                               \
            tilt_poly(c);                                                                                              \
            Ttiltspan s;                                                                                               \
            while (rows_next(r, x1, x2, y))                                                                            \
                if (tilt_row(c, x1, x2, y, s))                                                                         \
                    tiltk(s);                                                                                          \
        } else if (drawline == drawlinehor) {                                                                          \
            Thorpoly c;                                                                                                \
            hor_poly(c);                                                                                               \
            Thorspan s;                                                                                                \
            if (frame_w > HOR_PIECE)                                                                                   \
                while (rows_next(r, x1, x2, y))                                                                        \
                    horpieces_##set(c, x1, x2, y);                                                                     \
            else                                                                                                       \
                while (rows_next(r, x1, x2, y))                                                                        \
                    if (hor_row(c, x1, x2, y, s))                                                                      \
                        hork(s);                                                                                       \
        } else {                                                                                                       \
            while (rows_next(r, x1, x2, y))                                                                            \
                drawline(x1, x2, y);                                                                                   \
        }                                                                                                              \
    }                                                                                                                  \
    ATTR static void poly_##set(float *xs, float *ys, int n) {                                                         \
        Trows r;                                                                                                       \
        if (rows_start(r, xs, ys, n))                                                                                  \
            walk_##set(r);                                                                                             \
    }                                                                                                                  \
    ATTR static void split_##set(const double *xs, const double *ys, int n) {                                          \
        Tsplitrows r;                                                                                                  \
        if (split_start(r, xs, ys, n))                                                                                 \
            walk_##set(r);                                                                                             \
    }                                                                                                                  \
    static const Tspans spans_##set = {#set, hor_##set, tilt_##set, poly_##set, split_##set};

SPAN_BODY void hor_plain_body(Thorspan s) {
    unsigned char *p = s.p;
    for (int n = s.n; n > 0; n--) {
        *p++ = s.px[((s.v >> s.vs) & s.vm) | ((s.u >> 16) & s.xm)];
        s.u += s.du;
        s.v += s.dv;
    }
}

SPAN_BODY void tilt_plain_body(Ttiltspan s) {
    unsigned char *p = s.p;
    for (int n = s.n; n > 0; n--) {
        uint32_t tu = (uint32_t)trunc32(s.U / s.D), tv = (uint32_t)trunc32(s.V / s.D);
        *p++ = s.px[(tv & s.ym) * s.xw + (tu & s.xm)];
        s.U += s.dU;
        s.V += s.dV;
        s.D += s.dD;
    }
}

SPAN_SET(plain, , hor_plain_body, tilt_plain_body)

#ifdef SPANS_X86
SPAN_BODY void hor_sse2_body(Thorspan s) {
    unsigned char *p = s.p;
    int n = s.n;
    uint32_t u = s.u, v = s.v, du = s.du, dv = s.dv;
    if (n >= 8) {
        // Integer steps add up exactly in any grouping, so four pixels'
        // u and v side by side hold the very values of the plain loop.
        __m128i U = _mm_set_epi32((int)(u + 3 * du), (int)(u + 2 * du), (int)(u + du), (int)u);
        __m128i V = _mm_set_epi32((int)(v + 3 * dv), (int)(v + 2 * dv), (int)(v + dv), (int)v);
        __m128i DU = _mm_set1_epi32((int)(4 * du)), DV = _mm_set1_epi32((int)(4 * dv));
        __m128i XM = _mm_set1_epi32((int)s.xm), VM = _mm_set1_epi32((int)s.vm);
        __m128i VS = _mm_cvtsi32_si128((int)s.vs);
        alignas(16) uint32_t idx[4];
        for (; n >= 4; n -= 4, p += 4) {
            __m128i i = _mm_or_si128(_mm_and_si128(_mm_srl_epi32(V, VS), VM), _mm_and_si128(_mm_srli_epi32(U, 16), XM));
            _mm_store_si128((__m128i *)idx, i);
            // x86 is little-endian: the first pixel is the low byte.
            uint32_t w = s.px[idx[0]] | s.px[idx[1]] << 8 | s.px[idx[2]] << 16 | (uint32_t)s.px[idx[3]] << 24;
            std::memcpy(p, &w, 4);
            U = _mm_add_epi32(U, DU);
            V = _mm_add_epi32(V, DV);
        }
        u = (uint32_t)_mm_cvtsi128_si32(U);
        v = (uint32_t)_mm_cvtsi128_si32(V);
    }
    for (; n > 0; n--) {
        *p++ = s.px[((v >> s.vs) & s.vm) | ((u >> 16) & s.xm)];
        u += du;
        v += dv;
    }
}

SPAN_BODY void tilt_sse2_body(Ttiltspan s) {
    // U and V side by side in one register, D twice in another: each lane
    // makes exactly the additions of the plain loop, and one packed division,
    // correctly rounded in both lanes, gives the pixel's two quotients. The
    // packed conversion truncates as trunc32 does, out-of-range included.
    __m128d uv = _mm_set_pd(s.V, s.U), duv = _mm_set_pd(s.dV, s.dU);
    __m128d dd = _mm_set1_pd(s.D), ddd = _mm_set1_pd(s.dD);
    __m128i mask = _mm_set_epi32(0, 0, (int)s.ym, (int)s.xm);
    unsigned char *p = s.p;
    for (int n = s.n; n > 0; n--) {
        __m128i t = _mm_and_si128(_mm_cvttpd_epi32(_mm_div_pd(uv, dd)), mask);
        uint32_t tu = (uint32_t)_mm_cvtsi128_si32(t), tv = (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(t, 4));
        *p++ = s.px[tv * s.xw + tu];
        uv = _mm_add_pd(uv, duv);
        dd = _mm_add_pd(dd, ddd);
    }
}

SPAN_SET(sse2, , hor_sse2_body, tilt_sse2_body)

#define SPAN_AVX2 __attribute__((target("avx2,fma")))

// Eight pixels a turn: their u and v side by side (integer steps add up
// exactly in any grouping), the texel offsets made at once, and the texels
// picked up straight into the bytes of one 8-byte store. The last pixels of
// the span, fewer than eight, take their texels from one more set of offsets.
SPAN_AVX2 SPAN_BODY void hor_avx2_body(Thorspan s) {
    unsigned char *p = s.p, *pe = s.p + s.n;
    const unsigned char *px = s.px;
    const __m256i steps = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    __m256i U = _mm256_add_epi32(_mm256_set1_epi32((int)s.u), _mm256_mullo_epi32(steps, _mm256_set1_epi32((int)s.du)));
    __m256i V = _mm256_add_epi32(_mm256_set1_epi32((int)s.v), _mm256_mullo_epi32(steps, _mm256_set1_epi32((int)s.dv)));
    __m256i DU = _mm256_set1_epi32((int)(8 * s.du)), DV = _mm256_set1_epi32((int)(8 * s.dv));
    __m256i XM = _mm256_set1_epi32((int)s.xm), VM = _mm256_set1_epi32((int)s.vm);
    __m128i VS = _mm_cvtsi32_si128((int)s.vs);
    alignas(32) uint32_t idx[8];
    const __m128i zero = _mm_setzero_si128();
    for (int k = s.n >> 3; k > 0; k--, p += 8) {
        __m256i i = _mm256_or_si256(_mm256_and_si256(_mm256_srl_epi32(V, VS), VM),
                                    _mm256_and_si256(_mm256_srli_epi32(U, 16), XM));
        _mm256_store_si256((__m256i *)idx, i);
        __m128i w = _mm_insert_epi8(zero, px[idx[0]], 0);
        w = _mm_insert_epi8(w, px[idx[1]], 1);
        w = _mm_insert_epi8(w, px[idx[2]], 2);
        w = _mm_insert_epi8(w, px[idx[3]], 3);
        w = _mm_insert_epi8(w, px[idx[4]], 4);
        w = _mm_insert_epi8(w, px[idx[5]], 5);
        w = _mm_insert_epi8(w, px[idx[6]], 6);
        w = _mm_insert_epi8(w, px[idx[7]], 7);
        _mm_storel_epi64((__m128i *)p, w);
        U = _mm256_add_epi32(U, DU);
        V = _mm256_add_epi32(V, DV);
    }
    if (p < pe) {
        __m256i i = _mm256_or_si256(_mm256_and_si256(_mm256_srl_epi32(V, VS), VM),
                                    _mm256_and_si256(_mm256_srli_epi32(U, 16), XM));
        _mm256_store_si256((__m256i *)idx, i);
        for (const uint32_t *k = idx; p < pe; k++)
            *p++ = px[*k];
    }
}

// Two neighbouring pixels a division: [U, V] of both in one register and
// [D, D] of both in another, each lane stepped by single additions, one pixel
// at a time, so that it carries exactly the plain loop's running sums; one
// packed division and conversion give both pixels' texels. Four pixels a turn:
// the texture's width is a power of two, so a texel's offset is its row
// shifted onto its column, which one horizontal addition does for all four,
// and the texels are picked up into the bytes of one 4-byte store.
SPAN_AVX2 SPAN_BODY void tilt_avx2_body(Ttiltspan s) {
    if (s.n < 2 || (s.xw & (s.xw - 1)) != 0) {
        tilt_sse2_body(s);
        return;
    }
    unsigned char *p = s.p, *pe = s.p + s.n;
    const unsigned char *px = s.px;
    __m128d uv0 = _mm_set_pd(s.V, s.U), duv = _mm_set_pd(s.dV, s.dU);
    __m128d d0 = _mm_set1_pd(s.D), dd = _mm_set1_pd(s.dD);
    __m256d UV = _mm256_insertf128_pd(_mm256_castpd128_pd256(uv0), _mm_add_pd(uv0, duv), 1);
    __m256d D = _mm256_insertf128_pd(_mm256_castpd128_pd256(d0), _mm_add_pd(d0, dd), 1);
    __m256d DUV = _mm256_insertf128_pd(_mm256_castpd128_pd256(duv), duv, 1);
    __m256d DD = _mm256_set1_pd(s.dD);
    int xsh = __builtin_ctzl((unsigned long)s.xw);
    __m128i mask = _mm_set_epi32((int)s.ym, (int)s.xm, (int)s.ym, (int)s.xm);
    __m128i shift = _mm_set_epi32(xsh, 0, xsh, 0);
    const __m128i zero = _mm_setzero_si128();
    for (int k = s.n >> 2; k > 0; k--, p += 4) {
        __m128i a = _mm_sllv_epi32(_mm_and_si128(_mm256_cvttpd_epi32(_mm256_div_pd(UV, D)), mask), shift);
        UV = _mm256_add_pd(_mm256_add_pd(UV, DUV), DUV);
        D = _mm256_add_pd(_mm256_add_pd(D, DD), DD);
        __m128i b = _mm_sllv_epi32(_mm_and_si128(_mm256_cvttpd_epi32(_mm256_div_pd(UV, D)), mask), shift);
        UV = _mm256_add_pd(_mm256_add_pd(UV, DUV), DUV);
        D = _mm256_add_pd(_mm256_add_pd(D, DD), DD);
        __m128i t = _mm_hadd_epi32(a, b);  // the four pixels' offsets
        __m128i w = _mm_insert_epi8(zero, px[(uint32_t)_mm_cvtsi128_si32(t)], 0);
        w = _mm_insert_epi8(w, px[(uint32_t)_mm_extract_epi32(t, 1)], 1);
        w = _mm_insert_epi8(w, px[(uint32_t)_mm_extract_epi32(t, 2)], 2);
        w = _mm_insert_epi8(w, px[(uint32_t)_mm_extract_epi32(t, 3)], 3);
        uint32_t four = (uint32_t)_mm_cvtsi128_si32(w);
        std::memcpy(p, &four, 4);
    }
    while (p < pe) {
        __m128i t = _mm_sllv_epi32(_mm_and_si128(_mm256_cvttpd_epi32(_mm256_div_pd(UV, D)), mask), shift);
        t = _mm_hadd_epi32(t, t);
        *p++ = px[(uint32_t)_mm_cvtsi128_si32(t)];
        if (p < pe)
            *p++ = px[(uint32_t)_mm_extract_epi32(t, 1)];
        UV = _mm256_add_pd(_mm256_add_pd(UV, DUV), DUV);
        D = _mm256_add_pd(_mm256_add_pd(D, DD), DD);
    }
}

SPAN_SET(avx2, SPAN_AVX2, hor_avx2_body, tilt_avx2_body)

static bool have_avx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}
#endif

// The set in use, chosen at the first span (or draw_spans call).
static const Tspans *spans;

static const Tspans *spans_named(const char *name) {
    if (std::strcmp(name, "plain") == 0)
        return &spans_plain;
#ifdef SPANS_X86
    if (std::strcmp(name, "sse2") == 0)
        return &spans_sse2;
    if (std::strcmp(name, "avx2") == 0)
        return have_avx2() ? &spans_avx2 : nullptr;
#endif
    return nullptr;
}

static const Tspans *spans_choose() {
    const char *want = std::getenv("QUORL_SPANS");
    const Tspans *s = want && *want ? spans_named(want) : nullptr;
#ifdef SPANS_X86
    if (!s)
        s = have_avx2() ? &spans_avx2 : &spans_sse2;
#else
    if (!s)
        s = &spans_plain;
#endif
    return spans = s;
}

const char *draw_spans() { return (spans ? spans : spans_choose())->name; }

bool draw_setspans(const char *name) {
    const Tspans *s = name ? spans_named(name) : nullptr;
    if (!s)
        return false;
    spans = s;
    return true;
}

std::vector<std::string> draw_spansets() {
    std::vector<std::string> out;
    for (const char *n : {"plain", "sse2", "avx2"})
        if (spans_named(n))
            out.push_back(n);
    return out;
}

void drawlinehor(int x1, int x2, int y) { (spans ? spans : spans_choose())->hor(x1, x2, y); }

void drawlinetilt(int x1, int x2, int y) { (spans ? spans : spans_choose())->tilt(x1, x2, y); }

void drawpolyhor(float *xs, float *ys, int n) { (spans ? spans : spans_choose())->poly(xs, ys, n); }

static void drawpolysplit(const double *xs, const double *ys, int n) {
    (spans ? spans : spans_choose())->split(xs, ys, n);
}
