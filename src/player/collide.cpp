// Movement and collision: where the eye may go.
//
// The player is a vertical segment at the eye with no radius of its own. A line
// is touched when the eye comes within 100 of it horizontally; it blocks when a
// solid band of it overlaps the body, the interval from climb_height below the
// eye to 10 above it. Blocked positions are slid along the blocking lines until
// they lie 100 in front of them, up to four times, and otherwise fall back to
// the old horizontal position. Lines are collided only from their front.
#include "player/collide.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "map/map.h"
#include "player/player.h"
#include "player/sectorgrid.h"

Tline *clines[CLINES_MAX];
double clinedist[CLINES_MAX];
long clinenum;
long climb_height;
double zfloor, zceiling;

// Orders the blocking lines so that a line whose neighbours all lie behind or
// on it comes first: sliding along it cannot push the eye in front of the
// others. When the lines see one another (an inner corner), the nearest goes
// first.
void order_clines() {
    long m = clinenum;
    for (long k = 0; k < m - 1; k++) {
        long chosen = -1;
        for (long o = k; o < m && chosen < 0; o++) {
            bool qualifies = true;
            for (long j = k; j < m; j++)
                if (j != o && clines[o]->before(clines[j])) {
                    qualifies = false;
                    break;
                }
            if (qualifies)
                chosen = o;
        }
        if (chosen < 0) {
            chosen = k;
            for (long o = k + 1; o < m; o++)
                if (clinedist[o] < clinedist[chosen])
                    chosen = o;
        }
        Tline *l = clines[k];
        clines[k] = clines[chosen];
        clines[chosen] = l;
        double d = clinedist[k];
        clinedist[k] = clinedist[chosen];
        clinedist[chosen] = d;
    }
}

// Pushes (*nx, *ny) out along each blocking line's front normal until it lies
// exactly 100 in front, never against the requested motion (dx, dy).
static void slide_clines(double *nx, double *ny, double dx, double dy) {
    for (long j = 0; j < clinenum; j++) {
        Tline *l = clines[j];
        const Tvertex &p1 = verts[l->vert1];
        const Tvertex &p2 = verts[l->vert2];
        double ldx = p2.x - p1.x, ldy = p2.y - p1.y;
        if (j >= 1) {
            // A later line whose segment ends more than 100 before the point
            // does not reach it any more after the earlier slides.
            double ax = *nx - p1.x, ay = *ny - p1.y;
            if (ax * ldx + ay * ldy < 0 && ax * ax + ay * ay > 10000)
                continue;
            double bx = *nx - p2.x, by = *ny - p2.y;
            if (bx * ldx + by * ldy > 0 && bx * bx + by * by > 10000)
                continue;
        }
        double nnx = ldy / l->len, nny = -ldx / l->len;
        double d = (p1.x - *nx) * nnx + (p1.y - *ny) * nny + 100;
        if (d > 0) {
            double cx = *nx + d * nnx, cy = *ny + d * nny;
            if ((cx - view.x) * dx + (cy - view.y) * dy >= 0) {
                *nx = cx;
                *ny = cy;
            }
        }
    }
}

bool Tmap::move(double dx, double dy, double dz, float ax, float ay, float az) {
    bool ok = true;
    double nx = view.x + dx, ny = view.y + dy;
    double nz = view.z + dz;

    // A crouched or squeezed player climbs less, so that its body interval
    // keeps at least 60 above the ledge it can step onto.
    climb_height = 80;
    if (height - 80 < 60)
        climb_height = (long)(height - 60);

    for (int r = 0;;) {
        if (!collision(nx, ny, &nz))
            break;
        if (clinenum == 0 || r == 4) {
            nx = view.x;
            ny = view.y;
            collision(nx, ny, &nz);
            ok = false;
            break;
        }
        r++;
        order_clines();
        slide_clines(&nx, &ny, dx, dy);
    }

    setviewpoint(nx, ny, nz, ax, ay, az);
    return ok;
}

bool collision_index = true;

bool locate_eye() {
    cur_cluster = nullptr;
    cur_sector = nullptr;
    if (!map)
        return false;
    for (long c = 0; c < map->clustersnum; c++)
        for (long i = 0; i < map->clusters[c].sectorsnum; i++)
            if (map->clusters[c].sectors[i].inside(view.x, view.y, view.z)) {
                cur_cluster = &map->clusters[c];
                cur_sector = &map->clusters[c].sectors[i];
            }
    return cur_cluster != nullptr;
}

bool Tmap::collision(double x, double y, double *z) {
    double zf = -10000, zc = 10000;
    cur_cluster = nullptr;
    clinenum = 0;
    int acc = 0;

    auto visit = [&](Tcluster *cl, Tsector *s) {
        bool in = s->inside(x, y, view.z);
        if (in) {
            cur_cluster = cl;
            cur_sector = s;
        }
        acc |= s->collision(x, y, view.z);
        // The floor and ceiling count where the eye stands, and in sectors
        // whose lines it touches while nothing blocks yet.
        if (in || acc == 1) {
            double f = s->getzf(x, y), cz = s->getzc(x, y);
            if (f > zf)
                zf = f;
            if (cz < zc)
                zc = cz;
        }
        acc &= ~1;
    };

    Tsectorcands cands;
    if (collision_index && sectorgrid_candidates(this, x, y, &cands)) {
        // The candidates of the point's cell and the big sectors, merged in
        // map order.
        const uint32_t *a = cands.cell, *ae = cands.cell_end;
        const uint32_t *b = cands.big, *be = cands.big_end;
        while (a != ae || b != be) {
            uint32_t n;
            if (b == be || (a != ae && *a < *b))
                n = *a++;
            else
                n = *b++;
            visit(cands.all[n].cluster, cands.all[n].sector);
        }
    } else {
        for (long c = 0; c < clustersnum; c++) {
            Tcluster *cl = &clusters[c];
            for (long i = 0; i < cl->sectorsnum; i++)
                visit(cl, &cl->sectors[i]);
        }
    }
    zfloor = zf;
    zceiling = zc;

    if ((acc & 2) || !cur_cluster || zc < zf)
        return true;

    double g = zc - zf - 50;
    if (g < height)
        height = g;
    if (height < 80)
        return true;

    if (zf + height > *z)
        *z = zf + height;
    if (zc - 50 < *z)
        *z = zc - 50;
    return false;
}

// Records a blocking line. The arrays hold ten; past that the nearest ten are
// kept: a nearer line replaces the farthest one held, a farther one is dropped.
// Sliding along the nearest lines is what resolves the position, and a line
// left out is found again by the next test.
static void add_cline(Tline *l, double d2) {
    if (clinenum < CLINES_MAX) {
        clines[clinenum] = l;
        clinedist[clinenum] = d2;
        clinenum++;
        return;
    }
    long farthest = 0;
    for (long i = 1; i < CLINES_MAX; i++)
        if (clinedist[i] > clinedist[farthest])
            farthest = i;
    if (d2 < clinedist[farthest]) {
        clines[farthest] = l;
        clinedist[farthest] = d2;
    }
}

int Tsector::collision(double x, double y, double z) {
    if (getzf(x, y) > z || getzc(x, y) < z)
        return 0;

    int result = 0;
    for (long i = 0; i < linesnum; i++) {
        Tline *l = &lines[i];
        const Tvertex &p1 = verts[l->vert1];
        const Tvertex &p2 = verts[l->vert2];
        double x1 = p1.x - x, y1 = p1.y - y;
        double x2 = p2.x - x, y2 = p2.y - y;
        double ldx = x2 - x1, ldy = y2 - y1;

        // Cheap rejections against the 200 x 200 square around the point:
        // both ends off one side, then the infinite line missing all corners.
        if ((x1 > 100 && x2 > 100) || (y1 > 100 && y2 > 100) || (x1 < -100 && x2 < -100) || (y1 < -100 && y2 < -100))
            continue;
        bool s0 = (x2 - 100) * ldy - (y2 - 100) * ldx < 0;
        bool s1 = (x2 + 100) * ldy - (y2 - 100) * ldx < 0;
        bool s2 = (x2 + 100) * ldy - (y2 + 100) * ldx < 0;
        bool s3 = (x2 - 100) * ldy - (y2 + 100) * ldx < 0;
        if (s0 == s1 && s1 == s2 && s2 == s3)
            continue;

        // Squared distance from the point to the segment.
        double d2 = x1 * x1 + y1 * y1;
        double e2 = x2 * x2 + y2 * y2;
        if (e2 < d2)
            d2 = e2;
        double l2 = ldx * ldx + ldy * ldy;
        double t = -(x1 * ldx + y1 * ldy) / l2;
        if (0 < t && t < 1) {
            double cr = x1 * y2 - x2 * y1;
            double p = cr * cr / l2;
            if (p < d2)
                d2 = p;
        } else {
            if (t < 0)
                t = 0;
            if (t > 1)
                t = 1;
        }
        // Slightly less than 100 squared, so that a point a slide has put
        // exactly 100 in front of a line is clear of it despite rounding.
        if (d2 + 0.01 >= 10000)
            continue;
        result |= 1;

        if (!(ldx * (p1.y - view.y) - ldy * (p1.x - view.x) > 0))
            continue;

        double zft = (getzf(p2.x, p2.y) * t + getzf(p1.x, p1.y) * (1 - t)) / (t + (1 - t));
        double zct = (getzc(p2.x, p2.y) * t + getzc(p1.x, p1.y) * (1 - t)) / (t + (1 - t));
        if (l->collide(z, zft, zct, t)) {
            add_cline(l, d2);
            result = 3;
        }
    }
    return result;
}

bool Tline::collide(double z, double zf, double zc, double t) {
    if (z < zf || z > zc)
        return false;
    if (itemsnum == 0)
        return false;
    double low = zf;
    for (long i = 0; i < itemsnum; i++) {
        Twall *it = items[i];
        double h = (it->z1 * (1 - t) + it->z2 * t) / ((1 - t) + t);
        if (it->flags & 1) {
            // A solid band overlapping the body from climb_height below the
            // eye to 10 above it.
            if (z + 10 > low && z - climb_height < h)
                return true;
        } else {
            // An opening that holds the whole body: what lies above it does
            // not matter.
            if (low + climb_height <= z && h - 10 >= z)
                return false;
        }
        low = h;
    }
    return false;
}

bool Tsector::inside(double x, double y) {
    if (x < minx || x > maxx || y < miny || y > maxy)
        return false;
    // Crossings of the ray from the point towards +x; every contour counts,
    // so a point within a pillar is outside.
    int crossings = 0;
    for (long i = 0; i < linesnum; i++) {
        const Tline &l = lines[i];
        double x1 = verts[l.vert1].x - x, y1 = verts[l.vert1].y - y;
        double x2 = verts[l.vert2].x - x, y2 = verts[l.vert2].y - y;
        if (x1 < 0 && x2 < 0)
            continue;
        if (y1 == y2)
            continue;
        double xlo = x1, ylo = y1, xhi = x2, yhi = y2;
        if (y2 < y1) {
            xlo = x2;
            ylo = y2;
            xhi = x1;
            yhi = y1;
        }
        // The lower end counts, the upper does not, so a ray through a vertex
        // crosses once.
        if (!(ylo <= 0 && 0 < yhi))
            continue;
        if (xlo == 0 && xhi == 0)
            return true;
        if (xlo >= 0 && xhi >= 0) {
            crossings++;
        } else {
            double c = yhi * xlo - ylo * xhi;
            if (c == 0)
                return true;
            if (c > 0)
                crossings++;
        }
    }
    return (crossings & 1) != 0;
}

bool Tsector::inside(double x, double y, double z) {
    if (x < minx || x > maxx || y < miny || y > maxy)
        return false;
    if (getzf(x, y) > z || getzc(x, y) < z)
        return false;
    return inside(x, y);
}

bool Tline::before(Tline *other) {
    const Tvertex &p1 = verts[vert1];
    const Tvertex &p2 = verts[vert2];
    double ldx = p2.x - p1.x, ldy = p2.y - p1.y;
    const Tvertex &q1 = verts[other->vert1];
    if (ldx * (q1.y - p1.y) < ldy * (q1.x - p1.x))
        return true;
    const Tvertex &q2 = verts[other->vert2];
    return ldx * (q2.y - p1.y) < ldy * (q2.x - p1.x);
}
