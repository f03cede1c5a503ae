// The loaders' failure reasons: the reader's place in the file and the first
// failure met there.
#include "map/load_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "map/read.h"
#include "map/tmap.h"
#include "map/ttexture.h"

// Keeps one load's state in file-wide variables: the place being read, the first failure's text
// and what is left of two budgets. load_reset must run before each load; load_enter and
// load_enterpart then move the place as reading goes on. The checks return true to go on, or end
// in load_fail, which words the failure with that place and returns false.
long load_at[AT_LEVELS];
const char *load_part = "the header";

static std::string reason;
static long records_left = MAX_RECORDS, texels_left = MAX_TEXELS;

static const char *const level_names[AT_LEVELS] = {"cluster", "sector", "line", "item", "texture"};

void load_reset() {
    // Room for any reason, so that recording one never allocates: not even
    // when memory has run out.
    reason.reserve(256);
    reason.clear();
    records_left = MAX_RECORDS;
    texels_left = MAX_TEXELS;
    load_enterpart("the header");
}

// Entering sector 2 sets the line and item to -1, so no index from the previous sector shows up in
// a message. Entering a texture leaves the tree's indices alone.
void load_enter(int level, long index) {
    load_at[level] = index;
    if (level != AT_TEXTURE)
        for (int i = level + 1; i < AT_TEXTURE; i++)
            load_at[i] = -1;
}

void load_enterpart(const char *part) {
    for (long &i : load_at)
        i = -1;
    load_part = part;
}

// The place in words into buf, without allocating.
static void where_into(char *buf, size_t size) {
    // A cluster index wins over a texture index, so load_enterpart has to clear the tree before
    // textures are entered, or messages would still name the last cluster.
    int from = load_at[AT_CLUSTER] >= 0 ? AT_CLUSTER : load_at[AT_TEXTURE] >= 0 ? AT_TEXTURE : -1;
    if (from < 0) {
        std::snprintf(buf, size, "%s", load_part);
        return;
    }
    size_t used = 0;
    buf[0] = '\0';
    int end = from == AT_CLUSTER ? AT_TEXTURE : AT_LEVELS;
    for (int i = from; i < end && load_at[i] >= 0 && used < size; i++) {
        int n = std::snprintf(buf + used, size - used, "%s%s %ld", used ? " " : "", level_names[i], load_at[i]);
        // snprintf returns the length it wanted, so used can pass size; the loop's test then stops
        // before size - used wraps around.
        used += n > 0 ? (size_t)n : 0;
    }
}

std::string load_where() {
    char buf[128];
    where_into(buf, sizeof buf);
    return buf;
}

// Uses where_into and a stack buffer because load_where returns a string, which may allocate.
bool load_out_of_memory(long n, const char *one, const char *many) {
    char where[128];
    where_into(where, sizeof where);
    if (one)
        return load_fail("out of memory for %ld %s in %s", n, n == 1 ? one : many, where);
    return load_fail("out of memory for %s", where);
}

bool load_fail(const char *fmt, ...) {
    if (!reason.empty())
        return false;
    // At most 255 characters survive, which fits the capacity load_reset reserved.
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    reason = buf;
    return false;
}

std::string load_oserror(int e) {
    std::string why = std::strerror(e);
    if (!why.empty() && why[0] >= 'A' && why[0] <= 'Z')
        why[0] = (char)(why[0] - 'A' + 'a');
    return why;
}

bool load_short() {
    long long at = (long long)read_pos();
    if (int e = read_error())
        return load_fail("cannot read at byte %lld (in %s): %s", at, load_where().c_str(), load_oserror(e).c_str());
    if (at == 0)
        return load_fail("an empty file");
    return load_fail("truncated at byte %lld (in %s)", at, load_where().c_str());
}

bool load_count(long n, long least, long bytes_min, const char *one, const char *many) {
    // A short read yields zeros, which would otherwise be reported as a bad count.
    if (read_failed())
        return load_short();
    const char *what = n == 1 ? one : many;
    if (n < least)
        return load_fail("a bad count in %s: %ld %s (at least %ld)", load_where().c_str(), n, what, least);
    // Too many for the rest of the file: it was cut short, or the count is wrong;
    // the message gives both the end and the count.
    long long left = (long long)read_left();
    // Dividing avoids the overflow n * bytes_min could cause. With 100 bytes left and 27 per line,
    // 100 / 27 = 3, so 4 lines are refused.
    if (n > left / bytes_min)
        return load_fail("truncated at byte %lld (in %s): %ld %s cannot fit in the %lld bytes left",
                         (long long)read_pos() + left, load_where().c_str(), n, what, left);
    if (n > records_left)
        return load_fail("too many records in %s: %ld %s, beyond the limit of %ld records in a level",
                         load_where().c_str(), n, what, (long)MAX_RECORDS);
    records_left -= n;
    return true;
}

bool load_texels(long n) {
    if (n > texels_left)
        return load_fail("too many texels in %s: %ld, beyond the limit of %ld texels in a level", load_where().c_str(),
                         n, (long)MAX_TEXELS);
    texels_left -= n;
    return true;
}

// The pointer holds only until the reason next changes, as in load_reset.
const char *load_reason() { return reason.c_str(); }
