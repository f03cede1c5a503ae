// Opening a clip region over a line's screen span, intersecting spans with
// it, and closing it again.
//
// The region's list is split at the span's ends; the outer parts wait in beg
// and end while the walls, floors, ceilings and portals of the line are
// clipped against the middle, and are linked back around whatever stays open
// behind the line.
#include "clip/tclip.h"

Tclip *cur_clip;

void set_cur_clip(Tclip *c) { cur_clip = c; }

void Tclip::cut(float xa, float xb) {
    if (xmin < xa) {
        // Find the trapezoid T that holds xa strictly left of its right side;
        // e is its left side.
        Ttrap **link = &traps;
        Ttrap *t = traps;
        float e = xmin;
        while (xa >= t->x) {
            e = t->x;
            link = &t->next;
            t = t->next;
        }
        beg = traps;
        if (xa > e) {
            // xa is inside T: T keeps the part left of xa, N the rest.
            float dl = xa - e, dr = t->x - xa;
            float yt = splitab(t->ytl, t->ytr, dl, dr);
            float yb = splitab(t->ybl, t->ybr, dl, dr);
            Ttrap *n = new Ttrap(t->x, yt, yb, t->ytr, t->ybr, t->topseg, t->botseg, t->next);
            t->ytr = yt;
            t->ybr = yb;
            t->x = xa;
            traps = n;
            beg_link = &t->next;
        } else {
            traps = t;
            beg_link = link;
        }
    } else {
        beg = nullptr;
    }

    if (xb < xmax) {
        Ttrap *t = traps;
        float g = xa;
        while (t->x < xb) {
            g = t->x;
            t = t->next;
        }
        mid_last = t;
        if (xb < t->x) {
            // xb is inside T2: N2 takes the part right of xb into end.
            float dl = xb - g, dr = t->x - xb;
            float yt = splitab(t->ytl, t->ytr, dl, dr);
            float yb = splitab(t->ybl, t->ybr, dl, dr);
            end = new Ttrap(t->x, yt, yb, t->ytr, t->ybr, t->topseg, t->botseg, t->next);
            t->ytr = yt;
            t->ybr = yb;
        } else {
            end = t->next;
        }
        t->next = nullptr;
        t->x = xb;
    } else {
        end = nullptr;
    }
}

namespace {

// Where the line through (x1, p1), (x2, p2) meets the line through (xl, ql),
// (xr, qr). The two are known to change their order between xl and xr, so the
// crossing belongs inside [xl, xr]. When the lines are nearly parallel their
// order is decided by rounding and the formula can land anywhere, or nowhere
// (w = 0); the crossing is then kept on the trapezoid's side, where the two
// edges are within rounding of each other anyway.
void crossing(double x1, double p1, double x2, double p2, double xl, double ql, double xr, double qr, float *cx,
              float *cy) {
    double u = p2 * x1 - x2 * p1;
    double v = qr * xl - xr * ql;
    double w = (p2 - p1) * (xr - xl) - (qr - ql) * (x2 - x1);
    float x = static_cast<float>(((xr - xl) * u - (x2 - x1) * v) / w);
    float y = static_cast<float>(((qr - ql) * u - (p2 - p1) * v) / w);
    if (!(x >= static_cast<float>(xl))) {
        x = static_cast<float>(xl);
        y = static_cast<float>(ql);
    } else if (!(x <= static_cast<float>(xr))) {
        x = static_cast<float>(xr);
        y = static_cast<float>(qr);
    }
    *cx = x;
    *cy = y;
}

}  // namespace

void Tclip::clip(float x1, float x2, float t1, float b1, float t2, float b2, Tmonotone *result) {
    result->traps = nullptr;
    result->xmin = x1;
    result->xmax = x2;

    int stop = csegment, sbot = csegment + 1;
    csegment += 2;
    setsegline(stop, x1, t1, x2, t2);
    setsegline(sbot, x1, b1, x2, b2);

    float lo = 10000.0f, hi = -10000.0f;
    Ttrap **tail = &result->traps;

    float xl = x1, stl = t1, sbl = b1;
    for (Ttrap *t = traps; t; t = t->next) {
        float xr = t->x;
        float str = splitab(t1, t2, xr - x1, x2 - xr);
        float sbr = splitab(b1, b2, xr - x1, x2 - xr);

        // Which edge bounds the result at each side: the region's where the
        // span reaches past it. A tie at one side is decided by the other;
        // a tie at both gives the span's edge.
        bool tl = stl != t->ytl ? stl > t->ytl : str > t->ytr;
        bool tr = str != t->ytr ? str > t->ytr : tl;
        bool bl = sbl != t->ybl ? sbl < t->ybl : sbr < t->ybr;
        bool br = sbr != t->ybr ? sbr < t->ybr : bl;

        bool topx = tl != tr, botx = bl != br;
        float cxt = 0, cyt = 0, cxb = 0, cyb = 0;
        if (topx)
            crossing(x1, t1, x2, t2, xl, t->ytl, xr, t->ytr, &cxt, &cyt);
        if (botx)
            crossing(x1, b1, x2, b2, xl, t->ybl, xr, t->ybr, &cxb, &cyb);

        // The edges' values at a crossing x, for the edge in force there.
        auto top_at = [&](bool region, float x) {
            return region ? splitab(t->ytl, t->ytr, x - xl, xr - x) : splitab(t1, t2, x - x1, x2 - x);
        };
        auto bot_at = [&](bool region, float x) {
            return region ? splitab(t->ybl, t->ybr, x - xl, xr - x) : splitab(b1, b2, x - x1, x2 - x);
        };

        // The split points in increasing x, each with the edge values there
        // and the edges whose source changes at it.
        struct Split {
            float x, yt, yb;
            bool top, bot;
        } splits[2];
        int nsplit = 0;
        if (topx && botx && cxt == cxb) {
            splits[nsplit++] = {cxt, cyt, cyb, true, true};
        } else if (topx && botx && cxt < cxb) {
            splits[nsplit++] = {cxt, cyt, bot_at(bl, cxt), true, false};
            splits[nsplit++] = {cxb, top_at(tr, cxb), cyb, false, true};
        } else if (topx && botx) {
            splits[nsplit++] = {cxb, top_at(tl, cxb), cyb, false, true};
            splits[nsplit++] = {cxt, cyt, bot_at(br, cxt), true, false};
        } else if (topx) {
            splits[nsplit++] = {cxt, cyt, bot_at(bl, cxt), true, false};
        } else if (botx) {
            splits[nsplit++] = {cxb, top_at(tl, cxb), cyb, false, true};
        }

        // The pieces left to right, each from the previous split (or xl) to
        // the next split (or xr).
        bool top_region = tl, bot_region = bl;
        float pyt = tl ? t->ytl : stl;
        float pyb = bl ? t->ybl : sbl;
        for (int i = 0; i <= nsplit; i++) {
            float rx, ryt, ryb;
            if (i < nsplit) {
                rx = splits[i].x;
                ryt = splits[i].yt;
                ryb = splits[i].yb;
            } else {
                rx = xr;
                ryt = tr ? t->ytr : str;
                ryb = br ? t->ybr : sbr;
            }
            Ttrap *n = new Ttrap(rx, pyt, pyb, ryt, ryb, top_region ? t->topseg : stop, bot_region ? t->botseg : sbot,
                                 nullptr);
            *tail = n;
            tail = &n->next;
            if (n->ytl > hi)
                hi = n->ytl;
            if (n->ytr > hi)
                hi = n->ytr;
            if (n->ybl < lo)
                lo = n->ybl;
            if (n->ybr < lo)
                lo = n->ybr;

            if (i < nsplit) {
                if (splits[i].top)
                    top_region = tr;
                if (splits[i].bot)
                    bot_region = br;
            }
            pyt = ryt;
            pyb = ryb;
        }

        xl = xr;
        stl = str;
        sbl = sbr;
    }

    result->ymin = lo;
    result->ymax = hi;
    optimizetraps(result->traps);
}

void Tclip::addbeg(Tmonotone *m) {
    if (beg) {
        *beg_link = m->traps;
        m->traps = beg;
        float x = xmin;
        xmin = m->xmin;
        m->xmin = x;
        if (ymin < m->ymin)
            m->ymin = ymin;
        if (ymax > m->ymax)
            m->ymax = ymax;
        beg = nullptr;
    }
    optimizetraps(m->traps);
}

void Tclip::addend(Tmonotone *m) {
    if (end) {
        Ttrap *t = m->traps;
        while (t->next)
            t = t->next;
        t->next = end;
        float x = xmax;
        xmax = m->xmax;
        m->xmax = x;
        if (ymin < m->ymin)
            m->ymin = ymin;
        if (ymax > m->ymax)
            m->ymax = ymax;
        end = nullptr;
    }
    optimizetraps(m->traps);
}

void Tclip::restore(Ttrap *mid) {
    deltraps(traps);
    if (beg) {
        *beg_link = mid;
        traps = beg;
    } else {
        traps = mid;
    }
    if (end)
        mid_last->next = end;
    optimizetraps(traps);
}
