// A directed edge of a sector, vert1 -> vert2, with its stack of items.
// The front of a line is its right-hand side walking from vert1 to vert2
// (x right, y up); a sector's lines face into the sector.
#pragma once
#include "map/tmapitem.h"

class Twall;

class Tline : public Tmap_item {
public:
    // flags bit 0: last line of its contour (its successor is this - back).
    Twall **items;       // itemsnum owned items, bottom band first
    long itemsnum;
    long vert1, vert2;   // indices into verts
    float len;           // horizontal length (derived)
    unsigned char back;  // on a contour's last line: lines back to its first (derived)

    Tline();
    bool load();
    void postload(Tmap *m, Tcluster *c, Tsector *s);
    void unload();
    void save(Tmap *m, Tcluster *c, Tsector *s);
    void changeheight(Tsector *s, bool both);

    // Collision
    bool collide(double z, double zf, double zc, double t);
    bool before(Tline *other);

    // Rendering
    void draw(Tsector *s);
};
