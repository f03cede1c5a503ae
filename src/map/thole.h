// An opening into a neighbouring sector of the same cluster.
#pragma once
#include "map/twall.h"

class Thole : public Twall {
public:
    // The sector on the other side. Between load and postload it holds the
    // index read from the file (see sector_index).
    Tsector *sector;
    long sector_index;

    Thole();
    void save(Tmap *m, Tcluster *c, Tsector *s, Tline *l) override;
    bool load() override;
    void postload(Tmap *m, Tcluster *c, Tsector *s, Tline *l) override;
};
