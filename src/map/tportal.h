// An opening into another cluster. Its Tclip base holds the region of the
// opening while the cluster behind it is drawn.
#pragma once
#include "clip/tclip.h"
#include "map/thole.h"

class Tportal : public Thole, public Tclip {
public:
    Tcluster *cluster;  // the cluster behind; sector is in that cluster
    long cluster_index;

    Tportal();
    void save(Tmap *m, Tcluster *c, Tsector *s, Tline *l) override;
    bool load() override;
    void postload(Tmap *m, Tcluster *c, Tsector *s, Tline *l) override;
    void draw(Tmonotone *m) override;
};
