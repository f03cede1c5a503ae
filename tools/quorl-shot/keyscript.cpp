/*
 * Turns the text of a key script into a list of ticks and key masks, and answers which mask holds
 * at a given tick. Loading reads the file within a size limit and hands the text to the line
 * parser, which passes each KEYS field to parse_keys. The parser keeps ticks from going backwards,
 * and the lookup relies on that order. One table of names serves both the parser and the help
 * text.
 */
#include "keyscript.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>

#include "player/player.h"

namespace {

// One row of the table that parse_keys searches and keyscript_names prints, so a name added there
// is both accepted and listed.
struct KeyName {
    const char *name;
    int32_t bit;
};

// Several names for the same control where users reach for different words.
const KeyName key_names[] = {
    {"forward", KEY_FORWARD},       {"backward", KEY_BACKWARD},   {"left", KEY_TURN_LEFT},
    {"turn-left", KEY_TURN_LEFT},   {"right", KEY_TURN_RIGHT},    {"turn-right", KEY_TURN_RIGHT},
    {"strafe-left", KEY_STEP_LEFT}, {"step-left", KEY_STEP_LEFT}, {"strafe-right", KEY_STEP_RIGHT},
    {"step-right", KEY_STEP_RIGHT}, {"crouch", KEY_CROUCH},       {"jump", KEY_JUMP},
    {"look-up", KEY_LOOK_UP},       {"look-down", KEY_LOOK_DOWN}, {"roll-left", KEY_ROLL_LEFT},
    {"roll-right", KEY_ROLL_RIGHT}, {"level", KEY_LEVEL},         {"run", KEY_RUN},
};

// The controls use bits 0 to 13; no key sets the others.
const int32_t KEY_ALL = 0x3FFF;

}  // namespace

// With entries at ticks 0, 10 and 10, asking for 10 moves passed to 3, so the later of two equal
// ticks wins; asking for 5 next bisects back to 1. Before the first entry no keys are held.
int32_t KeyScript::keys_at(long t) const {
    // Go on from the entries passed at the tick asked for before; an earlier
    // tick than that starts the count over, by bisection.
    if (passed > events.size() || (passed > 0 && events[passed - 1].tick > t))
        passed = (size_t)(std::upper_bound(events.begin(), events.end(), t,
                                           [](long tick, const KeyEvent &e) { return tick < e.tick; }) -
                          events.begin());
    while (passed < events.size() && events[passed].tick <= t)
        passed++;
    return passed ? events[passed - 1].keys : 0;
}

long KeyScript::last_tick() const { return events.empty() ? 0 : events.back().tick; }

bool parse_keys(const std::string &word, int32_t *keys, std::string *error) {
    if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
        const char *s = word.c_str() + 2;
        // strtoul would also take a sign or a second 0x, so the digits are checked first.
        for (const char *p = s; *p; p++)
            if (!std::isxdigit((unsigned char)*p)) {
                *error = "malformed key mask '" + word + "'";
                return false;
            }
        errno = 0;
        unsigned long m = std::strtoul(s, nullptr, 16);
        if (errno || m > (unsigned long)KEY_ALL) {
            *error = "key mask '" + word + "' sets bits beyond the 14 controls (0x3fff)";
            return false;
        }
        *keys = (int32_t)m;
        return true;
    }
    if (word == "none" || word == "0") {
        *keys = 0;
        return true;
    }
    int32_t k = 0;
    size_t start = 0;
    // The <= lets a trailing '+' be seen: for "run+" start reaches 4, the word's size, and the
    // empty name there is refused.
    while (start <= word.size()) {
        size_t end = word.find('+', start);
        if (end == std::string::npos)
            end = word.size();
        std::string name = word.substr(start, end - start);
        bool found = false;
        for (const KeyName &n : key_names)
            if (name == n.name) {
                k |= n.bit;
                found = true;
            }
        if (!found) {
            *error = name.empty() ? "empty key name in '" + word + "'" : "unknown key name '" + name + "'";
            return false;
        }
        start = end + 1;
    }
    *keys = k;
    return true;
}

bool parse_keyscript(const std::string &text, const std::string &name, KeyScript *out, std::string *error) {
    out->events.clear();
    std::istringstream in(text);
    std::string line;
    long lineno = 0;
    // Clears the entries already parsed, so a script refused halfway is left empty.
    auto fail = [&](const std::string &why) {
        *error = name + ":" + std::to_string(lineno) + ": " + why;
        out->events.clear();
        return false;
    };
    while (std::getline(in, line)) {
        if (++lineno > KEYSCRIPT_LINES_MAX)
            return fail("more than " + std::to_string(KEYSCRIPT_LINES_MAX) + " lines, the most a key script may hold");
        size_t hash = line.find('#');
        if (hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string tick, keys, extra;
        if (!(words >> tick))
            continue;  // blank or comment only
        if (!(words >> keys))
            return fail("expected 'TICK KEYS', found only '" + tick + "'");
        if (words >> extra)
            return fail("unexpected '" + extra + "' after the keys");

        // Refuses a sign, which strtol would accept, so t cannot be negative.
        for (char c : tick)
            if (c < '0' || c > '9')
                return fail("malformed tick '" + tick + "' (a whole number of ticks)");
        errno = 0;
        long t = std::strtol(tick.c_str(), nullptr, 10);
        // errno catches what overflows long; the comparison matters where long is wider than 32
        // bits.
        if (errno || t > INT32_MAX)
            return fail("tick '" + tick + "' out of range");
        // Equal ticks pass; only a step backwards would break the bisection in keys_at.
        if (!out->events.empty() && t < out->events.back().tick)
            return fail("tick " + tick + " comes before the previous line's tick " +
                        std::to_string(out->events.back().tick));

        KeyEvent e;
        e.tick = t;
        std::string why;
        if (!parse_keys(keys, &e.keys, &why))
            return fail(why);
        out->events.push_back(e);
    }
    return true;
}

bool load_keyscript(const std::string &path, KeyScript *out, std::string *error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE *)> f(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!f) {
        *error = "cannot open key script '" + path + "': " + std::strerror(errno);
        return false;
    }
    std::string text;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        // Tested before the append, so text stays within the limit.
        if ((long)(text.size() + n) > KEYSCRIPT_BYTES_MAX) {
            *error = "key script '" + path + "' is larger than " + std::to_string(KEYSCRIPT_BYTES_MAX >> 20) +
                " MiB, the most a key script may hold";
            return false;
        }
        text.append(buf, n);
    }
    // fread returns 0 at the end of the file and on an error alike; only ferror tells them apart.
    if (std::ferror(f.get())) {
        *error = "cannot read key script '" + path + "': " + std::strerror(errno);
        return false;
    }
    return parse_keyscript(text, path, out, error);
}

std::string keyscript_names() {
    std::string s;
    for (const KeyName &n : key_names) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "  %-13s 0x%04x\n", n.name, (unsigned)n.bit);
        s += buf;
    }
    return s;
}
