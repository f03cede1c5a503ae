// Feeds key scripts to quorl-shot's parser: no input may crash, read out of
// bounds or leak. A refused script gets a message that names its line; a
// script that parses is in tick order with keys among the controls, and the
// keys held at a tick, asked for in order as a walk does and then out of
// order, are those of the last entry at or before it.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "keyscript.h"

static int32_t keys_by_scan(const KeyScript &s, long t) {
    int32_t k = 0;
    for (const KeyEvent &e : s.events)
        if (e.tick <= t)
            k = e.keys;
    return k;
}

static void check(const KeyScript &s, long t) {
    if (s.keys_at(t) != keys_by_scan(s, t))
        std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string text((const char *)data, size);
    KeyScript s;
    std::string error;
    if (!parse_keyscript(text, "fuzz", &s, &error)) {
        if (error.compare(0, 5, "fuzz:") != 0 || !s.events.empty())
            std::abort();
        return 0;
    }
    const long last = s.last_tick();
    for (size_t i = 0; i < s.events.size(); i++) {
        const KeyEvent &e = s.events[i];
        if (e.tick < 0 || e.tick > INT32_MAX || (e.keys & ~0x3FFF) || (i && e.tick < s.events[i - 1].tick))
            std::abort();
    }
    if (last != (s.events.empty() ? 0 : s.events.back().tick))
        std::abort();
    // A walk: every entry's tick and its neighbours, in order.
    check(s, -1);
    for (const KeyEvent &e : s.events) {
        check(s, e.tick - 1);
        check(s, e.tick);
        check(s, e.tick + 1);
    }
    // Then backwards, and jumps to and fro.
    for (size_t i = s.events.size(); i-- > 0;)
        check(s, s.events[i].tick);
    for (size_t i = 0; i < s.events.size(); i++) {
        check(s, s.events[(i * 7919) % s.events.size()].tick);
        check(s, last / 2);
    }
    return 0;
}
