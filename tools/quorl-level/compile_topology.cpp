// The level compiler, topology: edges are split where a neighbour covers only
// part of them, crossings and overlaps are refused, every line's stack of bands
// is derived from the sectors on its two sides, and the start is placed in its
// sector.
#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <map>
#include <set>

#include "compile.h"
#include "geometry.h"

namespace qlevel {

// ---- geometry ----

double signed_area(const Source &s, const std::vector<long> &v) {
    // This is the shoelace sum: each edge adds the cross product of its two end points, and the
    // index wraps so that the last vertex joins the first. The sign gives the winding, positive
    // for counterclockwise with y pointing up. The square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 +
    // 1 + 0 = 2, so its area is 1. An empty list gives 0.
    double a = 0;
    for (size_t i = 0; i < v.size(); i++) {
        const auto &p = s.verts[v[i]], &q = s.verts[v[(i + 1) % v.size()]];
        a += p.first * q.second - q.first * p.second;
    }
    return a / 2;
}

namespace {

Segment segment(const Source &s, long a, long b) {
    return {s.verts[a].first, s.verts[a].second, s.verts[b].first, s.verts[b].second};
}

std::vector<Segment> segments(const Source &s, const std::vector<std::pair<long, long>> &edges) {
    std::vector<Segment> out;
    for (const auto &e : edges)
        out.push_back(segment(s, e.first, e.second));
    return out;
}

// Edge i starts at vertex i, and the last edge closes the contour back to vertex 0. Splitting and
// line building use the same numbering, so an edge index also finds the edge's attributes.
std::vector<std::pair<long, long>> contour_edges(const std::vector<long> &v) {
    std::vector<std::pair<long, long>> e;
    for (size_t i = 0; i < v.size(); i++)
        e.push_back({v[i], v[(i + 1) % v.size()]});
    return e;
}

// A raw sector is described by its own lines and any other by its contours, so the tests that need
// an outline go through here. The contours are joined into one flat list, pillars included, and
// the contour an edge came from is no longer known.
std::vector<std::pair<long, long>> sector_edges(const Sector &sec) {
    std::vector<std::pair<long, long>> e;
    if (sec.raw) {
        for (const auto &l : sec.lines)
            e.push_back({l.v1, l.v2});
    } else {
        for (const auto &c : sec.contours) {
            auto ce = contour_edges(c.v);
            e.insert(e.end(), ce.begin(), ce.end());
        }
    }
    return e;
}

// ---- splitting, crossing and sharing ----

struct EdgeRef {
    // k is -1 for a line of a raw sector, and e then indexes the sector's lines instead of a
    // contour's edges. These are indices rather than pointers, so they hold only while the
    // contours keep their vertices in place.
    long c, s, k, e;  // cluster, sector, contour, edge
    long a, b;
    // The edge's bounding box lets edge_pairs throw out distant pairs before any exact geometry is
    // done.
    double minx, maxx, miny, maxy;
};

std::vector<EdgeRef> all_edges(const Source &s) {
    std::vector<EdgeRef> out;
    for (size_t c = 0; c < s.clusters.size(); c++)
        for (size_t i = 0; i < s.clusters[c].sectors.size(); i++) {
            const Sector &sec = s.clusters[c].sectors[i];
            auto add = [&](long k, long e, long a, long b) {
                const auto &p = s.verts[a], &q = s.verts[b];
                out.push_back({(long)c, (long)i, k, e, a, b, std::min(p.first, q.first), std::max(p.first, q.first),
                               std::min(p.second, q.second), std::max(p.second, q.second)});
            };
            if (sec.raw) {
                for (size_t e = 0; e < sec.lines.size(); e++)
                    add(-1, (long)e, sec.lines[e].v1, sec.lines[e].v2);
            } else {
                for (size_t k = 0; k < sec.contours.size(); k++) {
                    const auto &v = sec.contours[k].v;
                    for (size_t e = 0; e < v.size(); e++)
                        add((long)k, (long)e, v[e], v[(e + 1) % v.size()]);
                }
            }
        }
    // edge_pairs depends on this order by left end. Without it, its inner loop would stop too
    // early and miss pairs.
    std::sort(out.begin(), out.end(), [](const EdgeRef &x, const EdgeRef &y) { return x.minx < y.minx; });
    return out;
}

// Calls f for every pair of edges whose boxes touch.
template <class F>
void edge_pairs(const std::vector<EdgeRef> &es, F f) {
    // A sweep along x: once an edge starts to the right of edge i's right end, every later one
    // does too, so the inner loop can stop. With edge i spanning x 0 to 10 and later edges
    // starting at 4, 9 and 15, the first two are tested in y and the loop ends at the third. Each
    // pair comes up once, in sorted order, so f must treat its two arguments alike.
    for (size_t i = 0; i < es.size(); i++)
        for (size_t j = i + 1; j < es.size() && es[j].minx <= es[i].maxx + EPS; j++)
            if (es[j].miny <= es[i].maxy + EPS && es[i].miny <= es[j].maxy + EPS)
                f(es[i], es[j]);
}

// Raw lines are named by their index in the sector and contour edges by their contour's path. The
// end points are added because an index alone no longer matches the source once a contour has been
// split.
std::string edge_name(const Source &s, const EdgeRef &e) {
    const Sector &sec = s.clusters[e.c].sectors[e.s];
    std::string p = sec.raw ? idx(sub(sec.path, "lines"), e.e) : sec.contours[e.k].path;
    return p + " edge " + fmtpt(s.verts[e.a].first, s.verts[e.a].second) + "-" +
        fmtpt(s.verts[e.b].first, s.verts[e.b].second);
}

// Parameter of point p along edge a-b when p lies on it (within EPS), else -1.
double on_segment(const Source &s, long a, long b, long p) {
    // The cross product divided by the length is the distance of p from the endless line through a
    // and b. The two ends must be different points, since the length is a divisor.
    const auto &A = s.verts[a], &B = s.verts[b], &P = s.verts[p];
    double dx = B.first - A.first, dy = B.second - A.second, len = std::hypot(dx, dy);
    double d = std::fabs(cross(dx, dy, P.first - A.first, P.second - A.second)) / len;
    if (d >= EPS)
        return -1;
    // The projection on the edge is scaled so that a is 0 and b is 1: for an edge from (0,0) to
    // (10,0), the point (4,0) gives 0.4.
    double t = ((P.first - A.first) * dx + (P.second - A.second) * dy) / (len * len);
    // Points at an end or within EPS of it count as off the edge, so corners that already meet
    // never cause a split and no sliver edges arise. Multiplying by the length turns the parameter
    // back into a distance that can be compared with EPS.
    if (t * len <= EPS || (1 - t) * len <= EPS)
        return -1;
    return t;
}

// Both ends of y must lie on the line through x; then both are projected on x and the common
// stretch is measured. For x from (0,0) to (10,0) and y from (6,0) to (14,0), the projections are
// 6 and 14, which clip to 6 and 10, an overlap of 4. A y from (10,0) to (14,0) leaves 0, so edges
// that merely meet end to end do not overlap.
bool collinear_overlap(const Source &s, const EdgeRef &x, const EdgeRef &y) {
    const auto &A = s.verts[x.a], &B = s.verts[x.b];
    double dx = B.first - A.first, dy = B.second - A.second, len = std::hypot(dx, dy);
    double t[2];
    long pts[2] = {y.a, y.b};
    for (int i = 0; i < 2; i++) {
        const auto &P = s.verts[pts[i]];
        if (std::fabs(cross(dx, dy, P.first - A.first, P.second - A.second)) / len >= EPS)
            return false;
        t[i] = ((P.first - A.first) * dx + (P.second - A.second) * dy) / len;  // in world units
    }
    double lo = std::max(0.0, std::min(t[0], t[1])), hi = std::min(len, std::max(t[0], t[1]));
    return hi - lo > EPS;
}

}  // namespace

// Where a neighbour's edge covers only part of an edge, the edge is split at
// the neighbour's end points, so that both sectors share whole lines.
void split_edges(Source &s) {
    // The edges are a snapshot. Split points are only collected during the pair scan and the
    // contours are changed after it, so the indices in the snapshot stay right throughout.
    auto es = all_edges(s);
    // splits[(c, s, k, e)] = (t, vertex)
    std::map<std::array<long, 4>, std::vector<std::pair<double, long>>> splits;
    edge_pairs(es, [&](const EdgeRef &x, const EdgeRef &y) {
        if (!collinear_overlap(s, x, y))
            return;
        // Edges with the same two vertices, in either direction, already share a whole line and
        // need no split.
        bool same = (x.a == y.a && x.b == y.b) || (x.a == y.b && x.b == y.a);
        if (same)
            return;
        if (x.c == y.c && x.s == y.s)
            s.ctx.fail(s.clusters[x.c].sectors[x.s].path,
                       edge_name(s, x) + " overlaps " + edge_name(s, y) + " of the same sector only in part",
                       "the contours of a sector must not run along each other");
        // Each edge takes its turn as the one being split, because a partial overlap can cut both.
        // With x from 0 to 10 and y from 6 to 14 on one line, x is split at 6 and y at 10.
        for (int side = 0; side < 2; side++) {
            const EdgeRef &e = side ? y : x, &o = side ? x : y;
            for (long p : {o.a, o.b}) {
                double t = on_segment(s, e.a, e.b, p);
                if (t < 0)
                    continue;
                // The rebuild below works on contours, which a raw sector does not use, so its
                // author has to split the line by hand.
                if (e.k < 0)
                    s.ctx.fail(s.clusters[e.c].sectors[e.s].path,
                               edge_name(s, e) + " overlaps " + edge_name(s, o) + " only in part",
                               "split the line at " + fmtpt(s.verts[p].first, s.verts[p].second));
                // The parameter comes first in the pair, so a plain sort puts the points in order
                // from the edge's start to its end.
                splits[{e.c, e.s, e.k, e.e}].push_back({t, p});
            }
        }
    });
    // Rebuild each touched contour, inserting the split points in order.
    std::map<std::array<long, 3>, bool> touched;
    // Dropping the edge index from the key means that a contour is rebuilt once, however many of
    // its edges are split. Rebuilding it per edge would shift the indices of the splits still to
    // come.
    for (auto &sp : splits)
        touched[{sp.first[0], sp.first[1], sp.first[2]}] = true;
    for (auto &t : touched) {
        Contour &ct = s.clusters[t.first[0]].sectors[t.first[1]].contours[t.first[2]];
        std::vector<long> v;
        std::vector<EdgeAttr> a;
        // The attributes run parallel to the vertices, so both lists grow together. An edge from A
        // to B split at P turns the vertices A, B into A, P, B, and both pieces keep the
        // attributes of the old edge.
        for (size_t e = 0; e < ct.v.size(); e++) {
            v.push_back(ct.v[e]);
            a.push_back(ct.attr[e]);
            auto it = splits.find({t.first[0], t.first[1], t.first[2], (long)e});
            if (it == splits.end())
                continue;
            auto pts = it->second;
            std::sort(pts.begin(), pts.end());
            // Two neighbours that end at the same vertex record it twice with the same parameter,
            // so after sorting the copies stand side by side and the second is dropped. The pairs
            // (0.4, 7) and (0.4, 7) insert vertex 7 once.
            for (const auto &p : pts)
                if (v.back() != p.second) {
                    v.push_back(p.second);
                    a.push_back(ct.attr[e]);
                }
        }
        ct.v = v;
        ct.attr = a;
    }
}

// Lines of one sector that cross make a broken outline; lines of two sectors
// that cross make sectors that overlap.
void check_crossings(const Source &s) {
    auto es = all_edges(s);
    edge_pairs(es, [&](const EdgeRef &x, const EdgeRef &y) {
        const auto &C = s.verts[y.a], &D = s.verts[y.b];
        double t;
        if (!segments_cross(segment(s, x.a, x.b), segment(s, y.a, y.b), t))
            return;
        // Within one sector height does not matter: any crossing breaks the outline, so this comes
        // before the floors and ceilings are compared.
        if (x.c == y.c && x.s == y.s)
            s.ctx.fail(s.clusters[x.c].sectors[x.s].path,
                       "degenerate outline: " + edge_name(s, x) + " crosses " + edge_name(s, y),
                       "a sector's contours must not cross themselves or each other");
        const Sector &sa = s.clusters[x.c].sectors[x.s], &sb = s.clusters[y.c].sectors[y.s];
        // Crossing point: sectors on different floors may lie over each other.
        double px = C.first + (D.first - C.first) * t, py = C.second + (D.second - C.second) * t;
        // The height both sectors share at the crossing runs from the higher floor to the lower
        // ceiling. Sectors spanning 0 to 200 and 300 to 500 give lo = 300 and hi = 200, so they
        // may cross in plan. Equal values pass too, so one sector may rest directly on another.
        double lo = std::max(sa.zf(px, py), sb.zf(px, py)), hi = std::min(sa.zc(px, py), sb.zc(px, py));
        if (lo < hi)
            s.ctx.fail(sa.path,
                       "the sector overlaps " + sb.path + ": " + edge_name(s, x) + " crosses " + edge_name(s, y),
                       "sectors may share edges but not overlap");
    });
}

void check_pillars_and_overlaps(const Source &s) {
    for (const auto &cl : s.clusters)
        for (const auto &sec : cl.sectors) {
            if (sec.raw)
                continue;
            // The first contour is the outer one and the rest are pillars, so a sector that is not
            // raw must have at least one contour here.
            auto outer = segments(s, contour_edges(sec.contours[0].v));
            for (size_t k = 1; k < sec.contours.size(); k++) {
                const Contour &ct = sec.contours[k];
                for (size_t i = 0; i < ct.v.size(); i++) {
                    bool on;
                    const auto &p = s.verts[ct.v[i]];
                    // A point on the outer contour is refused as well as one outside it. Only the
                    // pillar's corners are tested; a pillar edge that leaves the outer contour
                    // between two inside corners has to cross it, which is the business of
                    // check_crossings.
                    if (!inside_segments(outer, p.first, p.second, on) || on)
                        s.ctx.fail(idx(ct.path, i),
                                   "the point " + fmtpt(p.first, p.second) +
                                       " lies outside every contour of its sector (outside or on its outer contour)",
                                   "a pillar must lie inside the sector's outer contour (contours[0])");
                }
            }
        }
    // Any point of one sector strictly inside another, at heights both span.
    std::vector<Outline> outlines;
    // This runs parallel to the outlines, so the index of an outline also finds the sector to name
    // in the message.
    std::vector<const Sector *> owner;
    for (const auto &cl : s.clusters)
        for (const auto &sec : cl.sectors) {
            Outline o;
            o.segs = segments(s, sector_edges(sec));
            std::copy(sec.floor, sec.floor + 3, o.floor);
            std::copy(sec.ceil, sec.ceil + 3, o.ceil);
            o.fit_box();
            outlines.push_back(std::move(o));
            owner.push_back(&sec);
        }
    // Each pair is tried in both orders, since the question is whether a point of a lies inside b,
    // and a small sector within a large one shows up in one order only. Boxes that merely touch
    // are skipped, so neighbours sharing a straight upright or level edge cost nothing more.
    for (size_t i = 0; i < outlines.size(); i++)
        for (size_t k = 0; k < outlines.size(); k++) {
            const Outline &a = outlines[i], &b = outlines[k];
            if (i == k || a.x0 >= b.x1 || b.x0 >= a.x1 || a.y0 >= b.y1 || b.y0 >= a.y1)
                continue;
            double x, y;
            if (point_inside_other(a, b, x, y))
                s.ctx.fail(owner[i]->path, "the sector overlaps " + owner[k]->path + " around " + fmtpt(x, y),
                           "sectors may share edges but not overlap at the same heights");
        }
}

namespace {

struct Owner {
    // The indices have the same meaning as in EdgeRef, with k at -1 for raw lines.
    long c, s, k, e;
};

}  // namespace

// Derives every authored line and its bands from the edges around it.
void make_lines(Source &s) {
    // The key is an ordered vertex pair, so direction tells the sides of an edge apart: a
    // neighbour on the other side runs along it from b to a. This finds neighbours only when both
    // use the same two vertices, so split_edges has to come first.
    std::map<std::pair<long, long>, std::vector<Owner>> directed;
    auto key = [&](long a, long b) { return std::make_pair(a, b); };
    for (size_t c = 0; c < s.clusters.size(); c++)
        for (size_t i = 0; i < s.clusters[c].sectors.size(); i++) {
            const Sector &sec = s.clusters[c].sectors[i];
            if (sec.raw) {
                for (size_t e = 0; e < sec.lines.size(); e++)
                    directed[key(sec.lines[e].v1, sec.lines[e].v2)].push_back({(long)c, (long)i, -1, (long)e});
            } else {
                for (size_t k = 0; k < sec.contours.size(); k++) {
                    const auto &v = sec.contours[k].v;
                    for (size_t e = 0; e < v.size(); e++)
                        directed[key(v[e], v[(e + 1) % v.size()])].push_back({(long)c, (long)i, (long)k, (long)e});
                }
            }
        }
    auto where = [&](const Owner &o) {
        const Sector &sec = s.clusters[o.c].sectors[o.s];
        return o.k < 0 ? idx(sub(sec.path, "lines"), o.e) : idx(sec.contours[o.k].path, o.e);
    };
    for (const auto &d : directed) {
        long a = d.first.first, b = d.first.second;
        auto rit = directed.find(key(b, a));
        // Sectors are gathered from both directions into a set, so one that uses the edge twice
        // counts once. Those repeats are caught by the tests further down.
        std::set<std::pair<long, long>> secs;
        for (const auto &o : d.second)
            secs.insert({o.c, o.s});
        if (rit != directed.end())
            for (const auto &o : rit->second)
                secs.insert({o.c, o.s});
        std::string edge =
            fmtpt(s.verts[a].first, s.verts[a].second) + "-" + fmtpt(s.verts[b].first, s.verts[b].second);
        if (secs.size() > 2)
            s.ctx.fail(where(d.second[0]),
                       "the edge " + edge + " is shared by " + std::to_string(secs.size()) + " sectors, more than two",
                       "an edge lies between at most two sectors, one on each side");
        // Two users in the same direction lie on the same side. That is a repeated part if they
        // are one sector and an overlap if they are two.
        if (d.second.size() > 1) {
            const Owner &x = d.second[0], &y = d.second[1];
            if (x.c == y.c && x.s == y.s)
                s.ctx.fail(where(y), "the edge " + edge + " appears twice in the sector",
                           "remove the repeated contour part");
            s.ctx.fail(where(y),
                       "the edge " + edge + " has sectors " + s.clusters[x.c].sectors[x.s].path + " and " +
                           s.clusters[y.c].sectors[y.s].path + " on the same side: they overlap",
                       "sectors that share an edge must lie on its two sides");
        }
        // The same sector in both directions means that its outline goes out along the edge and
        // comes back, enclosing nothing between.
        if (rit != directed.end()) {
            const Owner &x = d.second[0], &y = rit->second[0];
            if (x.c == y.c && x.s == y.s)
                s.ctx.fail(where(x), "degenerate outline: the sector lies on both sides of the edge " + edge,
                           "a sector's contours must not run back along themselves");
        }
    }
    for (size_t c = 0; c < s.clusters.size(); c++)
        for (size_t i = 0; i < s.clusters[c].sectors.size(); i++) {
            // Raw sectors bring their own lines and bands, so only the others are given lines
            // here. The lines are appended, so this must run once for a source.
            Sector &sec = s.clusters[c].sectors[i];
            if (sec.raw)
                continue;
            for (size_t k = 0; k < sec.contours.size(); k++) {
                const Contour &ct = sec.contours[k];
                for (size_t e = 0; e < ct.v.size(); e++) {
                    Line l;
                    l.v1 = ct.v[e];
                    l.v2 = ct.v[(e + 1) % ct.v.size()];
                    l.path = idx(ct.path, e);
                    // Bit 1 marks the last line of a contour. The sector's lines form one flat
                    // list, and this bit is what lets limits tell where a contour ends.
                    l.flags = e + 1 == ct.v.size() ? 1 : 0;
                    const EdgeAttr &at = ct.attr[e];
                    long wall = at.wall >= 0 ? at.wall : sec.wall_tex;
                    auto rit = directed.find(key(l.v2, l.v1));
                    if (rit == directed.end()) {
                        // With nobody on the other side the line is one solid band in the wall
                        // texture.
                        Item w;
                        w.tex = wall;
                        l.items.push_back(w);
                    } else {
                        const Owner &o = rit->second[0];
                        // With a neighbour the stack is, from bottom to top, a lower band, the
                        // opening and an upper band. No heights are set here; write_level has them
                        // computed for lines that ask for it.
                        Item lo, open, hi;
                        // The edge's own texture wins, then the sector's, then the wall texture.
                        // Negative means unset, so texture 0 is a real choice: with the edge at -1
                        // and the sector at 5 the band gets 5, and with both at -1 and a wall of 3
                        // it gets 3.
                        lo.tex = at.lower >= 0 ? at.lower : sec.lower_tex >= 0 ? sec.lower_tex : wall;
                        hi.tex = at.upper >= 0 ? at.upper : sec.upper_tex >= 0 ? sec.upper_tex : wall;
                        open.tex = wall;
                        open.type = o.c == (long)c ? ITEM_HOLE : ITEM_PORTAL;
                        open.flags = o.c == (long)c ? 0 : 2;  // a portal is drawn: its draw shows the cluster behind
                        // The sector index counts within cluster o.c, so the two fields belong
                        // together.
                        open.sector = o.s;
                        open.cluster = o.c;
                        l.items = {lo, open, hi};
                    }
                    // The count includes the points added by split_edges, so neighbours' corners
                    // alone can push a contour past the limit.
                    if (ct.v.size() > MAX_CONTOUR)
                        s.ctx.fail(ct.path, "the contour has " + std::to_string(ct.v.size()) + " lines, more than 256",
                                   "split the sector");
                    sec.lines.push_back(std::move(l));
                }
            }
        }
}

void check_heights(const Source &s) {
    for (const auto &cl : s.clusters)
        for (const auto &sec : cl.sectors)
            for (const auto &l : sec.lines) {
                // Looking at each line's first vertex is enough for a closed contour, since every
                // corner starts one line. Floor and ceiling are planes, so their extremes and
                // their smallest gap lie at corners. The lines must exist by now, so make_lines
                // comes first.
                const auto &p = s.verts[l.v1];
                // The test is written as a negated comparison so that a NaN, which compares false
                // with everything, is refused along with values too large for a float.
                for (double z : {sec.zf(p.first, p.second), sec.zc(p.first, p.second)})
                    if (!(std::fabs(z) <= FLT_MAX))
                        s.ctx.fail(sec.path,
                                   "the floor or ceiling height at " + fmtpt(p.first, p.second) + " is out of range",
                                   "keep heights within the range of a float");
                if (sec.zc(p.first, p.second) < sec.zf(p.first, p.second))
                    s.ctx.fail(sec.path,
                               "the ceiling is below the floor at " + fmtpt(p.first, p.second) + " (" +
                                   fmtnum(sec.zc(p.first, p.second)) + " < " + fmtnum(sec.zf(p.first, p.second)) + ")",
                               "keep the ceiling at or above the floor over the whole sector");
            }
}

// The start must lie in a sector, and an explicit eye height between its floor
// and ceiling; without one the eye stands on the floor.
void place_start(Source &s) {
    double x = stored_float(s.start[0]), y = stored_float(s.start[1]);
    for (const auto &cl : s.clusters)
        for (const auto &sec : cl.sectors) {
            bool on;
            if (!inside_segments(segments(s, sector_edges(sec)), x, y, on))
                continue;
            double f = sec.zf(x, y), c = sec.zc(x, y);
            // A given height that misses this sector does not end the search, because sectors can
            // lie over each other. For a height of 350, a sector spanning 0 to 200 is passed over
            // and one above it spanning 300 to 500 is accepted.
            if (s.startz) {
                if (s.start[2] >= f && s.start[2] <= c)
                    return;
                continue;
            }
            // The eye goes 250 above the floor, but at least 50 below the ceiling, and never under
            // the floor. Over a floor at 0, a ceiling at 400 gives 250, one at 200 gives 150, and
            // one at 30 gives -20, which is raised to 0. The first sector in source order that
            // contains the point decides.
            s.start[2] = std::max(f, std::min(f + 250, c - 50));
            return;
        }
    s.ctx.fail("start",
               "the start position " + fmtpt(x, y) + (s.startz ? " at height " + fmtnum(s.start[2]) : "") +
                   " lies in no sector",
               "put the start inside a sector" + std::string(s.startz ? ", between its floor and ceiling" : ""));
}

// These limits only add warnings and the level is still written. The end bits set by make_lines
// must be in place.
void limits(Source &s) {
    for (const auto &cl : s.clusters) {
        long contours = 0;
        for (const auto &sec : cl.sectors) {
            long run = 0;
            for (const auto &l : sec.lines) {
                // The run counts lines since the last end bit. Seven lines with the bit on the
                // third and the seventh count as two contours, of 3 and 4 lines.
                run++;
                if (l.flags & 1) {
                    contours++;
                    if (run > CONT_LINES)
                        s.warnings.push_back(s.ctx.file + ": " + sec.path + ": a contour has " + std::to_string(run) +
                                             " lines, more than the renderer's comfortable 20");
                    run = 0;
                }
            }
        }
        if (contours > CLUSTER_CONTS)
            s.warnings.push_back(s.ctx.file + ": " + cl.path + ": the cluster has " + std::to_string(contours) +
                                 " contours, more than the renderer's comfortable 40");
    }
}

}  // namespace qlevel
