// The level file's records and their sizes in bytes (integers 4 bytes, floats
// 4, flags and item types 1). The loaders refuse a count that the rest of the
// file cannot hold with these; quorl-level check adds them up to find where a
// level ends.
#pragma once

enum {
    HEADER_BYTES = 24,    // magic, version, the start (three floats), clustersnum
    CLUSTER_BYTES = 5,    // flags, sectorsnum; then its sectors
    SECTOR_BYTES = 37,    // flags, floor and ceiling planes (six floats), floor_tex, ceil_tex, linesnum
    LINE_BYTES = 13,      // flags, vert1, vert2, itemsnum; then its items
    WALL_BYTES = 14,      // type, flags, tex, z1, z2 (floats)
    HOLE_BYTES = 18,      // a wall's, then the sector behind
    PORTAL_BYTES = 22,    // a wall's, then the cluster and the sector behind
    COUNT_BYTES = 4,      // the count of vertices, and of textures
    VERTEX_BYTES = 8,     // x and y as floats
    PALETTE_BYTES = 768,  // 256 colours: red, green, blue
    TEXTURE_BYTES = 40,   // xsize, ysize, 32 reserved bytes; then xsize * ysize texels

    // The smallest records that can stand: a cluster may hold no sectors, but a
    // sector holds at least one line and a line at least one item.
    CLUSTER_BYTES_MIN = CLUSTER_BYTES,
    ITEM_BYTES_MIN = WALL_BYTES,
    LINE_BYTES_MIN = LINE_BYTES + ITEM_BYTES_MIN,
    SECTOR_BYTES_MIN = SECTOR_BYTES + LINE_BYTES_MIN,
};
