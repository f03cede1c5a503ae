// Feeds level sources to the compiler: no source may crash it, read or write
// out of bounds, or leak. Every level it compiles must load in the viewer's
// loader; one compiled from contours alone without a warning must also pass
// `check`, or the compiler has written what it promised not to. (Lines in the
// exact form keep the stacks and heights the author wrote, which check may
// rightly find fault with.)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    // Four textures of 512 x 512 at most: big textures only make each run slow.
    qlevel::texel_budget = 1 << 20;
    qlevel::Compiled c;
    try {
        // PNG paths name files in a folder that does not exist.
        c = qlevel::compile(std::string((const char *)data, size), "fuzz.json", "/nonexistent-quorl-fuzz");
    } catch (const qlevel::Error &) {
        return 0;
    }
    qlevel::CheckReport r;
    try {
        r = qlevel::check_bytes(c.bytes, "fuzz.boo");
    } catch (const qlevel::Error &e) {
        std::fprintf(stderr, "a compiled level does not load: %s\n", e.what());
        std::abort();
    }
    bool exact = std::string((const char *)data, size).find("\"lines\"") != std::string::npos;
    if (c.warnings.empty() && !exact && !r.problems.empty()) {
        std::fprintf(stderr, "check finds a problem in a compiled level: %s\n", r.problems[0].c_str());
        std::abort();
    }
    return 0;
}
