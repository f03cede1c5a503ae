// A group of sectors drawn together; portals lead into clusters.
#pragma once
#include "map/tmapitem.h"

class Tsector;
class Tline;

// One visible run of a sector's outline: consecutive lines facing the eye,
// going left to right on the screen.
enum { CONT_LINES = 20, CLUSTER_CONTS = 40 };
struct Tcont {
    Tsector *sector;
    Tline *first;
    int count;
    float xl, xr;
    double dmin, dmax;
    float xs[CONT_LINES];
};

// The screen's x limits for contours, set each frame.
extern int MIN_LX, MAX_LX;

class Tcluster : public Tmap_item {
public:
    // flags bit 1: contours built this frame.
    Tcont *conts;   // contour cache, owned
    long contsnum;
    long contsmax;  // records allocated in conts (new[] / delete[])
    long curcont;   // contour being drawn, -1 for none
    Tsector *sectors;
    long sectorsnum;

    Tcluster();
    ~Tcluster();
    bool load();
    void postload(Tmap *m);
    void unload();
    void save(Tmap *m);

    // Rendering
    void draw();
    void sort_contours(int n);
    void reset_contours();
    Tsector *inside(double x, double y);
};
