// Why a level load failed, in words for the user, and where in the file: the
// loaders keep the reader's place here as they descend the tree, and record
// the first failure they meet with that place. The unwinding above a failure
// records nothing more, so the reason is always the first cause.
#pragma once
#include <string>

// The reader's place: in the map tree the index of the record at each level
// (-1 below the level reached), or the texture being read, or else a named
// part of the file ("the header", "the vertex table", "the palette").
enum { AT_CLUSTER, AT_SECTOR, AT_LINE, AT_ITEM, AT_TEXTURE, AT_LEVELS };
extern long load_at[AT_LEVELS];
extern const char *load_part;

// Starts a load (map_init, Tmap::load): no reason, no place, the whole budget
// of records and texels.
void load_reset();
// Enters record index at a level of the tree (or texture index); the places
// below it are left.
void load_enter(int level, long index);
// Enters a part of the file outside the tree and the textures.
void load_enterpart(const char *part);
// The place in words: "cluster 2 sector 0 line 5 item 1", "texture 3", "the header".
std::string load_where();

// Records the reason (printf format), unless one is recorded already; false,
// so that a loader can end with it.
bool load_fail(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Records "out of memory for PLACE" (or for n records, one "line", many
// "lines", in PLACE) without allocating, for that may be all that is left to
// do; false.
bool load_out_of_memory(long n = 0, const char *one = nullptr, const char *many = nullptr);
// The reason for a read that came up short: "truncated at byte N (in PLACE)"
// where the file ended, or the system's reason for a failed read; false.
bool load_short();
// A count of records (one "sector", many "sectors") just read from the file:
// true when the read was whole, the count is at least least, the bytes left
// can hold that many records of at least bytes_min each, and the level's
// budget of MAX_RECORDS has room for them (which it then pays).
bool load_count(long n, long least, long bytes_min, const char *one, const char *many);
// Pays texels of a texture from the level's budget of MAX_TEXELS.
bool load_texels(long n);

// The system's reason for the errno value e, as a phrase: "permission denied".
std::string load_oserror(int e);

// The reason recorded since load_reset, empty if none.
const char *load_reason();
