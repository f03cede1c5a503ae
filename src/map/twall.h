// Map items: the bands stacked on a line, bottom up. Item 0 spans from the
// sector's floor to its own top edge; item k from item k-1's top to its own.
// The top edge is straight: z1 above vert1, z2 above vert2 (world heights).
#pragma once
#include "map/tmapitem.h"

enum {
    ITEM_WALL = 1,
    ITEM_HOLE = 2,
    ITEM_PORTAL = 3,
};

// flags bit 0: solid (blocks movement); bit 0 or bit 1: drawn. Neither: open.
class Twall : public Tmap_item {
public:
    long tex;       // texture index
    double z1, z2;  // top edge heights above vert1 and vert2

    Twall();
    // Virtual slots in this order: save, load, postload, draw.
    virtual void save(Tmap *m, Tcluster *c, Tsector *s, Tline *l);
    virtual bool load();
    virtual void postload(Tmap *m, Tcluster *c, Tsector *s, Tline *l);
    virtual void draw(Tmonotone *m);
    virtual ~Twall();

    void savewall();
};
