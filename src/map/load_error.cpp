// The loaders' failure reasons: the reader's place in the file and the first
// failure met there.
#include "map/load_error.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "map/read.h"
#include "map/tmap.h"
#include "map/ttexture.h"

long load_at[AT_LEVELS];
const char *load_part = "the header";

static std::string reason;
static long records_left = MAX_RECORDS, texels_left = MAX_TEXELS;

static const char *const level_names[AT_LEVELS] = {"cluster", "sector", "line", "item", "texture"};

void load_reset() {
    reason.clear();
    records_left = MAX_RECORDS;
    texels_left = MAX_TEXELS;
    load_enterpart("the header");
}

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

std::string load_where() {
    int from = load_at[AT_CLUSTER] >= 0 ? AT_CLUSTER : load_at[AT_TEXTURE] >= 0 ? AT_TEXTURE : -1;
    if (from < 0)
        return load_part;
    std::string s;
    int end = from == AT_CLUSTER ? AT_TEXTURE : AT_LEVELS;
    for (int i = from; i < end && load_at[i] >= 0; i++) {
        if (!s.empty())
            s += ' ';
        s += level_names[i];
        s += ' ';
        s += std::to_string(load_at[i]);
    }
    return s;
}

bool load_fail(const char *fmt, ...) {
    if (!reason.empty())
        return false;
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
        return load_fail("cannot read at byte %lld (in %s): %s", at, load_where().c_str(),
                         load_oserror(e).c_str());
    if (at == 0)
        return load_fail("an empty file");
    return load_fail("truncated at byte %lld (in %s)", at, load_where().c_str());
}

bool load_count(long n, long least, long bytes_min, const char *one, const char *many) {
    if (read_failed())
        return load_short();
    const char *what = n == 1 ? one : many;
    std::string where = load_where();
    if (n < least)
        return load_fail("a bad count in %s: %ld %s (at least %ld)", where.c_str(), n, what, least);
    // Too many for the rest of the file: it was cut short, or the count is wrong;
    // the message gives both the end and the count.
    long long left = (long long)read_left();
    if (n > left / bytes_min)
        return load_fail("truncated at byte %lld (in %s): %ld %s cannot fit in the %lld bytes left",
                         (long long)read_pos() + left, where.c_str(), n, what, left);
    if (n > records_left)
        return load_fail("too many records in %s: %ld %s, beyond the limit of %ld records in a level",
                         where.c_str(), n, what, (long)MAX_RECORDS);
    records_left -= n;
    return true;
}

bool load_texels(long n) {
    if (n > texels_left)
        return load_fail("too many texels in %s: %ld, beyond the limit of %ld texels in a level",
                         load_where().c_str(), n, (long)MAX_TEXELS);
    texels_left -= n;
    return true;
}

const char *load_reason() { return reason.c_str(); }
