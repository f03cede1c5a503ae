// quorl-level: compiles level sources, checks and dumps level files.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "common/output.h"
#include "level.h"

namespace {

int usage() {
    std::cerr << "usage: quorl-level build SRC.json -o OUT.boo   compile a level source\n"
                 "       quorl-level check FILE.boo              print what a level holds and its problems\n"
                 "       quorl-level dump FILE.boo [-o OUT.json] write a level back as source\n"
                 "       quorl-level grid N -o OUT.boo           generate N x N rooms joined by doors and portals\n";
    return 2;
}

// Splits "CMD ARG [-o OUT]" in either order of ARG and -o.
bool args(int argc, char **argv, std::string &arg, std::string &out) {
    for (int i = 2; i < argc; i++) {
        if (std::strcmp(argv[i], "-o") == 0) {
            if (i + 1 >= argc || !out.empty())
                return false;
            out = argv[++i];
        } else if (arg.empty()) {
            arg = argv[i];
        } else {
            return false;
        }
    }
    return !arg.empty();
}

int run(int argc, char **argv) {
    if (argc < 2)
        return usage();
    std::string cmd = argv[1], arg, out;
    if (!args(argc, argv, arg, out))
        return usage();
    try {
        if (cmd == "build" || cmd == "grid") {
            if (out.empty())
                return usage();
            std::vector<std::string> warnings;
            if (cmd == "build") {
                warnings = qlevel::build_file(arg, out);
            } else {
                char *end;
                long n = std::strtol(arg.c_str(), &end, 10);
                if (*end || end == arg.c_str()) {
                    std::cerr << "quorl-level: grid: \"" << arg << "\" is not a number of rooms; give e.g. 8\n";
                    return 1;
                }
                std::string name = "grid " + arg;
                qlevel::Compiled c = qlevel::compile(qlevel::grid_source((int)n), name, ".");
                qlevel::write_file_atomic(out, std::string(c.bytes.begin(), c.bytes.end()));
                warnings = c.warnings;
            }
            for (const auto &w : warnings)
                std::cerr << "warning: " << w << "\n";
            return 0;
        }
        if (cmd == "check") {
            if (!out.empty())
                return usage();
            qlevel::CheckReport r = qlevel::check_file(arg);
            std::cout << arg << ": " << r.summary() << "\n";
            for (const auto &p : r.problems)
                std::cout << arg << ": " << p << "\n";
            if (!r.problems.empty()) {
                std::cout << arg << ": " << r.problems.size() << " problem" << (r.problems.size() == 1 ? "" : "s") << "\n";
                return 1;
            }
            std::cout << arg << ": no problems\n";
            return 0;
        }
        if (cmd == "dump") {
            std::vector<std::string> notes;
            std::string src = qlevel::dump_file(arg, &notes);
            for (const auto &n : notes)
                std::cerr << "quorl-level: note: " << n << "\n";
            if (out.empty()) {
                std::fwrite(src.data(), 1, src.size(), stdout);
            } else {
                qlevel::write_file_atomic(out, src);
            }
            return 0;
        }
    } catch (const qlevel::Error &e) {
        std::cerr << "quorl-level: " << e.what() << "\n";
        return 1;
    } catch (const std::exception &e) {
        std::cerr << "quorl-level: " << cmd << ": " << e.what() << "\n";
        return 1;
    }
    return usage();
}
}  // namespace

int main(int argc, char **argv) {
    return qtools::finish_stdout("quorl-level", run(argc, argv));
}
