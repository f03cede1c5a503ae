// The level: clusters of sectors of lines of items, over one vertex table.
#pragma once
#include <cstddef>
#include <vector>

class Tcluster;
class Tsector;
struct Tclip;

// The most records (clusters, sectors, lines, items and vertices together) a
// level may hold: several times what the largest generated level needs, and a
// bound on what a file can make the loader allocate, whatever its counts say.
enum { MAX_RECORDS = 1 << 22 };

struct Tvertex {
    double x, y;
};

class Tmap {
public:
    Tcluster *clusters;  // clustersnum clusters, owned
    long clustersnum;
    double startx, starty, startz;
    // Clusters whose contours were built since the last frame started: the
    // next frame resets only these, so its cost does not grow with the number
    // of clusters in the level. Until the first frame every cluster is reset
    // once (a loaded flags byte may hold the built bit).
    std::vector<Tcluster *> drawn;
    bool drawn_all;

    Tmap();
    bool load();
    void postload();
    void unload();
    void save();
    Tcluster *getcluster(int i);

    // Movement and collision
    bool move(double dx, double dy, double dz, float ax, float ay, float az);
    bool collision(double x, double y, double *z);

    // Rendering
    void draw();
};

extern Tvertex *verts;
extern long vertsnum;
extern Tmap *map;
extern Tcluster *cur_cluster;
extern Tsector *cur_sector;

bool map_init(const char *path);
// The same from the size bytes of a level file at data (a file in memory):
// the same checks, with the block's size standing for the file's.
bool map_init_memory(const void *data, size_t size);
// Why the last map_init failed, in words for the user, naming where in the
// file: "no such file", "permission denied", "not a level file (wrong magic)",
// "version 9, expected 10", "truncated at byte 812 (in cluster 0 sector 3
// line 2 item 1)", "a bad index in cluster 1 sector 0 line 4: vertex 99
// outside the table of 40", ...; empty after a load that succeeded.
const char *map_error();
void map_done();
// Moves on whenever a map is released, so that what is derived from a map (the
// collision test's sector grid) can tell that it belongs to an earlier load.
extern unsigned long map_generation;
bool map_draw();

// The screen region for the current view (pitch and roll undone).
void makeclip(Tclip *c);
// The screen region is built by carrying the screen's corners back through
// roll and pitch; that needs every corner in front of the eye afterwards, at a
// depth of at least SCREEN_DEPTH_MIN * scr_foc (nearer, the region's
// coordinates grow beyond what its floats resolve). The player's pitch limit
// keeps it so; Tmap::draw draws nothing for a view beyond it.
const double SCREEN_DEPTH_MIN = 0.01;
bool screen_in_front();
// The largest pitch, up or down, at which every roll keeps the screen in
// front (about 0.668 for 320 x 240; a wider frame allows more).
double screen_pitch_limit();

// Frame-wide renderer values.
extern float gymin, gymax;
extern double portx1, porty1, portdx, portdy;
