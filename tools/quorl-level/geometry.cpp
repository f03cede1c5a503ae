// Plane geometry shared by the compiler and the level check.
#include "geometry.h"

#include <algorithm>
#include <cmath>

namespace qlevel {

// Works on lists of segments in doubles: ray parity decides inside, a distance test adds the
// boundary, and signs of cross products find proper crossings. point_inside_other joins the inside
// test with heights_overlap, so outlines that only touch, or lie one above the other, give no hit.
// Comparing y with both ends by the same strict test keeps the parity right for a ray through a
// vertex, and keeps horizontal segments away from the division.
bool odd_crossings(const std::vector<Segment> &loops, double x, double y) {
    bool in = false;
    for (const Segment &s : loops)
        if ((s.y1 > y) != (s.y2 > y) && s.x1 + (y - s.y1) * (s.x2 - s.x1) / (s.y2 - s.y1) > x)
            in = !in;
    return in;
}

bool inside_segments(const std::vector<Segment> &loops, double x, double y, bool &on_edge) {
    on_edge = false;
    for (const Segment &s : loops) {
        double dx = s.x2 - s.x1, dy = s.y2 - s.y1, len = std::hypot(dx, dy);
        if (len > 0) {
            double t = ((x - s.x1) * dx + (y - s.y1) * dy) / (len * len);
            double d = std::fabs(cross(dx, dy, x - s.x1, y - s.y1)) / len;
            if (d < ON_SEGMENT && t >= -ON_SEGMENT / len && t <= 1 + ON_SEGMENT / len)
                on_edge = true;
        }
    }
    return odd_crossings(loops, x, y) || on_edge;
}

bool segments_cross(const Segment &a, const Segment &b, double &t) {
    double d1 = cross(a.x2 - a.x1, a.y2 - a.y1, b.x1 - a.x1, b.y1 - a.y1);
    double d2 = cross(a.x2 - a.x1, a.y2 - a.y1, b.x2 - a.x1, b.y2 - a.y1);
    double d3 = cross(b.x2 - b.x1, b.y2 - b.y1, a.x1 - b.x1, a.y1 - b.y1);
    double d4 = cross(b.x2 - b.x1, b.y2 - b.y1, a.x2 - b.x1, a.y2 - b.y1);
    if (!((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) || !((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return false;
    // d1 and d2 have opposite signs here, so the divisor is not zero and t lies between 0 and 1:
    // d1 = 3 and d2 = -1 give 0.75.
    t = d1 / (d1 - d2);
    return true;
}

void Outline::fit_box() {
    for (const Segment &s : segs) {
        // Start points are enough for closed loops, where each end is another segment's start.
        x0 = std::min(x0, s.x1);
        x1 = std::max(x1, s.x1);
        y0 = std::min(y0, s.y1);
        y1 = std::max(y1, s.y1);
    }
}

bool heights_overlap(const Outline &a, const Outline &b, double x, double y) {
    return std::max(a.zf(x, y), b.zf(x, y)) < std::min(a.zc(x, y), b.zc(x, y));
}

bool point_inside_other(const Outline &a, const Outline &b, double &wx, double &wy) {
    for (const Segment &s : a.segs) {
        double dx = s.x2 - s.x1, dy = s.y2 - s.y1, len = std::hypot(dx, dy);
        if (len == 0)
            continue;
        // The middle moves 0.01 to the right of the segment's direction, so (0, 0) to (4, 0) gives
        // (2, -0.01). That is more than ON_SEGMENT, so a wall shared with b does not make the
        // point count as on the edge.
        double pts[2][2] = {{s.x1, s.y1}, {(s.x1 + s.x2) / 2 + dy / len * 0.01, (s.y1 + s.y2) / 2 - dx / len * 0.01}};
        for (auto &pt : pts) {
            bool on;
            if (inside_segments(b.segs, pt[0], pt[1], on) && !on && heights_overlap(a, b, pt[0], pt[1])) {
                wx = pt[0];
                wy = pt[1];
                return true;
            }
        }
    }
    return false;
}

}  // namespace qlevel
