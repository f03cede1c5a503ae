// Reloading swaps the whole loaded level (map, vertex table, textures,
// palette) aside, loads the new file with the core's own loader, and then
// frees whichever of the two is not kept. The loader releases everything of
// a file that fails, so a failed reload leaves the held level to be put back
// untouched.
#include "app/level.h"

#include <cstring>
#include <memory>

#include "map/map.h"
#include "platform/Entry.h"
#include "player/collide.h"
#include "player/player.h"
#include "render/geom.h"

namespace {

// Whether path may be handed to the loader; a reason when not.
bool readable_kind(const char *path, std::string *why) {
    entry_ref ref{path};
    BEntry entry(&ref, false);
    struct stat st;
    // A file that cannot even be looked at gets the loader's own reason.
    if (entry.GetStat(&st) != B_OK)
        return true;
    if (S_ISREG(st.st_mode))
        return true;
    *why = S_ISDIR(st.st_mode) ? "a directory, not a level file" : "not a regular file";
    return false;
}

// Everything map_init replaces.
struct held_level {
    Tmap *map;
    Tvertex *verts;
    long vertsnum;
    Tcluster *cur_cluster;
    Tsector *cur_sector;
    Ttexture textures[MAX_TEXTURES];
    long ntextures;
    unsigned char palette[sizeof ::palette];
};

// Takes the loaded level out of the core's globals, which are left empty.
void hold(held_level *h) {
    h->map = map;
    h->verts = verts;
    h->vertsnum = vertsnum;
    h->cur_cluster = cur_cluster;
    h->cur_sector = cur_sector;
    std::memcpy(h->textures, textures, sizeof textures);
    h->ntextures = ntextures;
    std::memcpy(h->palette, palette, sizeof palette);
    map = nullptr;
    verts = nullptr;
    vertsnum = 0;
    cur_cluster = nullptr;
    cur_sector = nullptr;
    for (Ttexture &t : textures)
        t.pixels = nullptr;
    ntextures = 0;
}

// Puts a held level back into the globals, which must be empty.
void put_back(const held_level &h) {
    map = h.map;
    verts = h.verts;
    vertsnum = h.vertsnum;
    cur_cluster = h.cur_cluster;
    cur_sector = h.cur_sector;
    std::memcpy(textures, h.textures, sizeof textures);
    ntextures = h.ntextures;
    std::memcpy(palette, h.palette, sizeof palette);
    // The collision test's sector grid notes the map and the load it was built
    // for, and is built again for whichever level is back in place.
}

// Frees a held level, keeping what the globals hold now.
void release(const held_level &h) {
    auto now = std::make_unique<held_level>();
    hold(now.get());
    put_back(h);
    map_done();
    freetextures();
    put_back(*now);
}

}  // namespace

bool level_load(const char *path, std::string *why) {
    if (!readable_kind(path, why))
        return false;
    if (map_init(path))
        return true;
    *why = map_error();
    if (why->empty())
        *why = "cannot be loaded";
    return false;
}

level_stamp level_stamp_of(const char *path) {
    level_stamp s;
    entry_ref ref{path};
    BEntry entry(&ref, false);
    struct stat st;
    if (entry.GetStat(&st) != B_OK)
        return s;
    s.exists = true;
    s.dev = uint64(st.st_dev);
    s.ino = uint64(st.st_ino);
    s.size = int64(st.st_size);
    s.mtime_ns = int64(st.st_mtim.tv_sec) * 1000000000 + int64(st.st_mtim.tv_nsec);
    return s;
}

bool level_open(const char *path, std::string *why) {
    auto old = std::make_unique<held_level>();
    hold(old.get());
    if (!level_load(path, why)) {
        put_back(*old);
        return false;
    }
    release(*old);
    return true;
}

bool level_reload(const char *path, std::string *why) {
    // The player as it stands: position, angles and crouch.
    Tvector eye = view;
    float angles[3] = {ang[0], ang[1], ang[2]};
    double eye_height = height;

    if (!level_open(path, why))
        return false;

    // map_init put the player at the new start; an eye that some sector of
    // the new level holds stays where it was instead.
    Tvector start = view;
    view = eye;
    if (locate_eye()) {
        ang[0] = angles[0];
        ang[1] = angles[1];
        ang[2] = angles[2];
        height = eye_height;
    } else {
        view = start;
        cur_cluster = nullptr;
        cur_sector = nullptr;
    }
    return true;
}

void level_watch::start(const char *level, bigtime_t now) {
    path = level;
    loaded = seen = level_stamp_of(level);
    next_look = now + 100000;
}

bool level_watch::changed(bigtime_t now) {
    if (now < next_look)
        return false;
    next_look = now + 100000;
    level_stamp s = level_stamp_of(path.c_str());
    bool settled = s == seen;
    seen = s;
    if (!settled || s == loaded)
        return false;
    loaded = s;
    return true;
}
