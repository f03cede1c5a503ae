// Plane geometry shared by the compiler and the level check: the even-odd
// inside test, proper crossings of two segments, and the search for a place
// where two sectors overlap.
#pragma once
#include <vector>

namespace qlevel {

struct Segment {
    double x1, y1, x2, y2;
};

// The cross product of (ax, ay) and (bx, by): positive when b turns left of a.
inline double cross(double ax, double ay, double bx, double by) { return ax * by - ay * bx; }

// Points closer than this (world units) to a segment lie on it.
const double ON_SEGMENT = 1e-3;

// Whether a ray from (x, y) toward +x crosses the closed loops of segments an
// odd number of times.
bool odd_crossings(const std::vector<Segment> &loops, double x, double y);

// The even-odd inside test over closed loops of segments; on_edge is set when
// the point lies on one of them (within ON_SEGMENT, its ends included), and
// such a point counts as inside.
bool inside_segments(const std::vector<Segment> &loops, double x, double y, bool &on_edge);

// Whether segments a and b cross properly (each one's ends strictly on the two
// sides of the other); t is then where along b, from its start, they cross.
bool segments_cross(const Segment &a, const Segment &b, double &t);

// A sector's outline with its bounding box, floor and ceiling planes
// (z = p[0] x + p[1] y + p[2]).
struct Outline {
    std::vector<Segment> segs;
    float floor[3], ceil[3];
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    double zf(double x, double y) const { return (double)floor[0] * x + (double)floor[1] * y + floor[2]; }
    double zc(double x, double y) const { return (double)ceil[0] * x + (double)ceil[1] * y + ceil[2]; }
    // Widens the box over the segments' start points.
    void fit_box();
};

// Whether the floors and ceilings of both leave room at (x, y).
bool heights_overlap(const Outline &a, const Outline &b, double x, double y);

// A point of a strictly inside b where both sectors span heights, if any: a
// vertex of a, or the middle of one of its segments moved a little to its
// front (into a), tried segment after segment.
bool point_inside_other(const Outline &a, const Outline &b, double &wx, double &wy);

}  // namespace qlevel
