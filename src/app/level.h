// The viewer's level file: the first load, and loading it again when it
// changes on disk while the viewer runs.
#pragma once
#include <string>

#include "platform/OS.h"

// Loads the level at path into the core (map_init), the player at its start.
// Only a regular file is read: a pipe or a device could block the viewer for
// ever or never end. False with the reason in *why.
bool level_load(const char *path, std::string *why);

// What the file system says of the level file: a compiler that writes a new
// file and renames it over the old gives a new inode, one that rewrites it in
// place a new size or time.
struct level_stamp {
    bool exists = false;
    uint64 dev = 0, ino = 0;
    int64 size = 0, mtime_ns = 0;
    bool operator==(const level_stamp &o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
    }
    bool operator!=(const level_stamp &o) const { return !(*this == o); }
};
level_stamp level_stamp_of(const char *path);

// Loads the level at path in place of the one loaded now. The eye keeps its
// position and angles when some sector of the new level holds it, and goes to
// the new level's start otherwise. When the new file does not load, the old
// level stays exactly as it was, and *why says what was wrong. Drawing
// thread, between two frames.
bool level_reload(const char *path, std::string *why);

// Loads another level in place of the one loaded now, the player at the new
// level's start. When the new file does not load, the old level and the
// player stay exactly as they were, and *why says what was wrong. Drawing
// thread, between two frames.
bool level_open(const char *path, std::string *why);

// Watches the level file from the frame loop: true when it has changed and
// has then stood still for one look, so that a file caught half written is
// not loaded before its writer is done.
struct level_watch {
    std::string path;
    level_stamp loaded;  // the file as it was when last loaded or tried
    level_stamp seen;    // the file at the last look
    bigtime_t next_look = 0;

    void start(const char *level, bigtime_t now);
    bool changed(bigtime_t now);
};
