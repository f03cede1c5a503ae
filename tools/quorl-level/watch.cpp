#include "watch.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <new>
#include <thread>
#include <vector>

#include "level.h"

namespace qlevel {

namespace {

// What a change of a file shows: a new file (a save by rename), a new size or
// a new modification time.
struct Stamp {
    std::string path;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    long long mtime_ns = 0;

    static Stamp of(const std::string &path) {
        Stamp s;
        s.path = path;
        struct stat st;
        if (stat(path.c_str(), &st) == 0) {
            s.exists = true;
            s.dev = st.st_dev;
            s.ino = st.st_ino;
            s.size = st.st_size;
            s.mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
        }
        return s;
    }
    bool operator==(const Stamp &o) const {
        return exists == o.exists && dev == o.dev && ino == o.ino && size == o.size && mtime_ns == o.mtime_ns;
    }
};

bool changed(const std::vector<Stamp> &stamps) {
    for (const Stamp &s : stamps)
        if (!(Stamp::of(s.path) == s))
            return true;
    return false;
}

// One build, reported in one line; the files it read go to *inputs.
void build_once(const std::string &src, const std::string &out, std::vector<std::string> *inputs) {
    try {
        std::vector<std::string> warnings = build_file(src, out, inputs);
        for (const auto &w : warnings)
            std::cerr << "warning: " << w << "\n";
        std::cout << out << ": built from " << src;
        if (!warnings.empty())
            std::cout << ", " << warnings.size() << " warning" << (warnings.size() == 1 ? "" : "s");
        std::cout << std::endl;
    } catch (const Error &e) {
        std::cerr << "quorl-level: " << e.what() << std::endl;
    } catch (const std::bad_alloc &) {
        std::cerr << "quorl-level: build " << src << ": out of memory" << std::endl;
    } catch (const std::exception &e) {
        std::cerr << "quorl-level: build " << src << ": " << e.what() << std::endl;
    }
}

}  // namespace

int watch_build(const std::string &src, const std::string &out) {
    const auto poll = std::chrono::milliseconds(200);
    for (;;) {
        // The source is looked at before it is read, so that a save during the
        // build brings another one.
        std::vector<Stamp> stamps{Stamp::of(src)};
        std::vector<std::string> inputs;
        build_once(src, out, &inputs);
        if (!std::cout)
            return 1;
        for (const auto &f : inputs)
            if (f != src)
                stamps.push_back(Stamp::of(f));
        while (!changed(stamps))
            std::this_thread::sleep_for(poll);
        // An editor may still be writing: let it finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace qlevel
