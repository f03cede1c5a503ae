// Base of every record of the map tree but the map itself.
#pragma once

class Tmap;
class Tcluster;
class Tsector;
class Tline;
struct Tmonotone;

class Tmap_item {
public:
    unsigned char flags;  // bit 7: modified; other bits by record kind

    Tmap_item();
    bool load();
    void save();
    void dirty();
};
