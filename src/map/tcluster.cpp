// A cluster record: flags and sectorsnum (5 bytes), then its sectors.
#include <new>

#include "map/format.h"
#include "map/load_error.h"
#include "map/map.h"
#include "map/read.h"
#include "map/write.h"

Tcluster::Tcluster() : conts(nullptr), contsnum(0), contsmax(0), curcont(-1), sectors(nullptr), sectorsnum(0) {}

// Frees the contour cache only. The sectors are released by unload, which has to run before the
// cluster is destroyed.
Tcluster::~Tcluster() { delete[] conts; }

bool Tcluster::load() {
    Tmap_item::load();
    long n = rdlong();
    if (!load_count(n, 0, SECTOR_BYTES_MIN, "sector", "sectors"))
        return false;
    if (n) {
        sectors = new (std::nothrow) Tsector[n];
        if (!sectors)
            return load_out_of_memory(n, "sector", "sectors");
        for (long i = 0; i < n; i++) {
            load_enter(AT_SECTOR, i);
            if (!sectors[i].load()) {
                // Sector i, which failed, is unloaded too; its own load has already reset lines to
                // null, so that call does nothing.
                for (long j = i; j >= 0; j--)
                    sectors[j].unload();
                delete[] sectors;
                sectors = nullptr;
                return false;
            }
        }
    }
    // Set only after every sector has loaded, so a failed load leaves the constructor's 0.
    sectorsnum = n;
    return true;
}

void Tcluster::postload(Tmap *m) {
    for (long i = 0; i < sectorsnum; i++)
        sectors[i].postload(m, this);
}

void Tcluster::unload() {
    if (sectors) {
        for (long i = 0; i < sectorsnum; i++)
            sectors[i].unload();
        delete[] sectors;
    }
    // Makes a repeated unload harmless: Tmap::load also unloads the cluster whose load just
    // failed. sectorsnum keeps its old value.
    sectors = nullptr;
}

void Tcluster::save(Tmap *m) {
    Tmap_item::save();
    wrlong(sectorsnum);
    for (long i = 0; i < sectorsnum; i++)
        sectors[i].save(m, this);
}
