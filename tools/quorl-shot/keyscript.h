// Key scripts: which keys are held from which tick on.
//
// One entry per line, `TICK KEYS`, in tick order. TICK is a whole number of
// 4-millisecond ticks; KEYS is a hex mask (0x2001) or control names joined by
// '+' (forward+run), or `none`. '#' starts a comment; blank lines are allowed.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct KeyEvent {
    long tick;
    int32_t keys;
};

// Limits no real script reaches (the longest in levels/ has a few dozen
// lines): a file that passes them is refused rather than read into memory.
const long KEYSCRIPT_BYTES_MAX = 16L << 20;
const long KEYSCRIPT_LINES_MAX = 1000000;

struct KeyScript {
    std::vector<KeyEvent> events;  // in tick order

    // The keys held at tick t: those of the last entry at or before t. Asked
    // for ticks in increasing order, as a walk does, the calls take time in
    // proportion to the script's length altogether, not each.
    int32_t keys_at(long t) const;
    // The tick of the last entry, 0 for an empty script.
    long last_tick() const;

private:
    mutable size_t passed = 0;  // entries at or before the tick asked for last
};

// Parses a script's text. On a malformed line returns false with a message
// "NAME:LINE: problem" in *error; so too for a line past KEYSCRIPT_LINES_MAX.
bool parse_keyscript(const std::string &text, const std::string &name, KeyScript *out, std::string *error);

// Reads and parses the script file at path; a file larger than
// KEYSCRIPT_BYTES_MAX is refused after reading no more than that.
bool load_keyscript(const std::string &path, KeyScript *out, std::string *error);

// Parses a KEYS field: a hex mask or names joined by '+'.
bool parse_keys(const std::string &word, int32_t *keys, std::string *error);

// The control names understood in KEYS, with their bits, for the usage text.
std::string keyscript_names();
