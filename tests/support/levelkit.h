// Small levels for tests, described in memory and written straight in the level
// file's byte layout (independently of the map's own save code), then loaded.
#pragma once
#include <string>
#include <vector>

struct KitItem {
    int type = 1;             // 1 wall, 2 hole, 3 portal
    unsigned char flags = 1;  // bit 0 solid, bit 1 drawn
    long tex = 0;
    double z1 = 0, z2 = 0;
    long sector = 0;   // hole: in this cluster; portal: in the target cluster
    long cluster = 0;  // portal only
};

struct KitLine {
    long v1 = 0, v2 = 0;
    bool last = false;  // last line of its contour
    std::vector<KitItem> items;
};

struct KitSector {
    float floor_a = 0, floor_b = 0, floor_c = 0;
    float ceil_a = 0, ceil_b = 0, ceil_c = 512;
    long floor_tex = 0, ceil_tex = 0;
    long wall_tex = 0;
    unsigned char flags = 0;
    std::vector<KitLine> lines;

    double zf(double x, double y) const { return floor_a * x + floor_b * y + floor_c; }
    double zc(double x, double y) const { return ceil_a * x + ceil_b * y + ceil_c; }
};

struct KitCluster {
    unsigned char flags = 0;
    std::vector<KitSector> sectors;
};

struct KitTexture {
    long xsize = 64, ysize = 64;
    std::vector<unsigned char> pixels;  // xsize * ysize; filled with a pattern if empty
};

struct KitLevel {
    double startx = 0, starty = 0, startz = 0;
    std::vector<KitCluster> clusters;
    std::vector<std::pair<double, double>> verts;
    std::vector<KitTexture> textures;  // one 64 x 64 texture when empty

    // The vertex at (x, y), shared with an earlier one at the same place.
    long vertex(double x, double y);

    // Adds a sector to cluster c (made if missing) with one closed contour
    // through pts; the contour is turned so that it faces into the sector.
    // Every line gets one solid wall up to the ceiling. Returns the sector index.
    int add_sector(int c, const std::vector<std::pair<double, double>> &pts, double floor = 0, double ceil = 512,
                   long tex = 0);
    // Adds an inner contour (a pillar) to a sector: turned the other way.
    void add_pillar(int c, int s, const std::vector<std::pair<double, double>> &pts);

    // Turns every line whose reversed edge belongs to another sector into
    // solid band / opening / solid band: a hole within a cluster, a portal
    // (drawn, not solid) across clusters.
    void link();

    // The level file's bytes.
    std::vector<unsigned char> bytes() const;
    // Loads the bytes with map_init_memory, as a file of them would load.
    bool load() const;
};

// A square room from (x0, y0) to (x1, y1) as a contour.
std::vector<std::pair<double, double>> kit_box(double x0, double y0, double x1, double y1);
