// An area bounded by closed contours of lines, with planar floor and ceiling:
// z = floor_a * x + floor_b * y + floor_c, and the same for the ceiling.
#pragma once
#include "map/tmapitem.h"

struct Tcont;

class Tsector : public Tmap_item {
public:
    Tline *lines;  // linesnum lines, contour after contour
    long linesnum;
    float floor_a, floor_b, floor_c;
    float ceil_a, ceil_b, ceil_c;
    long floor_tex, ceil_tex;
    double minx, maxx, miny, maxy;  // bounding rectangle (derived)

    Tsector();
    bool load();
    void postload(Tmap *m, Tcluster *c);
    void unload();
    void save(Tmap *m, Tcluster *c);
    double getzf(double x, double y) const;
    double getzc(double x, double y) const;
    Tline *getline(int a, int b);
    void changeheight();

    // Collision
    bool inside(double x, double y);
    bool inside(double x, double y, double z);
    int collision(double x, double y, double z);

    // Rendering
    int build_contours(Tcont *c);
    void draw_floor(Tmonotone *m);
    void draw_ceiling(Tmonotone *m);
};
