// Feeds whole level files to `quorl-level check` and `dump`: no input may
// crash either, read or write out of bounds, or leak; a file that does not
// load is refused with a message.
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

#include "level.h"

static std::string input_path() {
    static std::string path;
    if (path.empty()) {
        const char *dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        path = std::string(dir) + "/quorl-fuzz-checkdump-" + std::to_string(getpid()) + ".boo";
    }
    return path;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string path = input_path();
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);
    try {
        qlevel::CheckReport r = qlevel::check_file(path);
        (void)r.summary();
    } catch (const qlevel::Error &) {
    }
    try {
        std::vector<std::string> notes;
        (void)qlevel::dump_file(path, &notes);
    } catch (const qlevel::Error &) {
    }
    std::remove(path.c_str());
    return 0;
}
