// A group of sectors drawn together; portals lead into clusters.
#pragma once
#include "map/tmapitem.h"

class Tsector;
class Tline;

// One visible run of a sector's outline: consecutive lines facing the eye,
// going left to right on the screen. Screen x values are offsets from the
// centre in the heading frame's projection; depths are heading-frame depths.
// A run of more than CONT_LINES lines goes on in the next record, which starts
// where the previous one ends. A cluster's block grows past CLUSTER_CONTS
// records when it needs to.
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

// True when contour a lies in front of b where their screen spans overlap, so
// that a must be drawn before b (the order test of Tcluster::sort_contours).
bool before(Tcont *a, Tcont *b);

class Tcluster : public Tmap_item {
public:
    // flags bit 1: contours built this frame.
    Tcont *conts;  // contour cache, owned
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
