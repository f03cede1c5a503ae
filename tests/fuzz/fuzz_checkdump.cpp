// Feeds whole level files, held in memory, to `quorl-level check` and `dump`:
// no input may crash either, read or write out of bounds, or leak; a file that
// does not load is refused with a message.
#include <cstdint>
#include <string>
#include <vector>

#include "level.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::vector<unsigned char> bytes(data, data + size);
    try {
        qlevel::CheckReport r = qlevel::check_bytes(bytes, "fuzz.boo");
        (void)r.summary();
    } catch (const qlevel::Error &) {
    }
    try {
        std::vector<std::string> notes;
        (void)qlevel::dump_bytes(bytes, "fuzz.boo", &notes);
    } catch (const qlevel::Error &) {
    }
    return 0;
}
