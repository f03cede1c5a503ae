// quorl-level: compiles level sources, checks and dumps level files.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <new>
#include <string>

#include "common/output.h"
#include "level.h"
#include "quorl_version.h"
#include "watch.h"

namespace {

// Runs one command per process: main_status answers --help and --version, parse turns the
// arguments into Args or throws Usage, and run hands the work to the qlevel functions. Failures
// travel as exceptions to main_status, which turns them into a message and status 1 or 2; run also
// returns 1 itself when check finds problems. Reports and dumped source go to standard output,
// warnings and notes to standard error, and main passes the final status through finish_stdout.
const char *USAGE = "Usage: quorl-level build SRC.json -o OUT.boo [--watch]\n"
                    "  or:  quorl-level check FILE.boo\n"
                    "  or:  quorl-level dump FILE.boo [-o OUT.json]\n"
                    "  or:  quorl-level grid N -o OUT.boo\n"
                    "  or:  quorl-level --help | --version\n"
                    "\n"
                    "Commands:\n"
                    "  build   compile a level source (JSON) into a level file\n"
                    "  check   print what a level file holds and its structural problems; status 1 if any\n"
                    "  dump    write a level file back as source (to standard output without -o);\n"
                    "          building the dump gives the same bytes\n"
                    "  grid    generate N x N rooms (N from 1 to 100) joined by doors and portals\n"
                    "\n"
                    "Options:\n"
                    "  -o FILE    the output; an input is never written over\n"
                    "  --watch    (build) build again whenever the source or a PNG it names changes,\n"
                    "             one line per build, until interrupted\n"
                    "  --help     print this help and exit\n"
                    "  --version  print the version and exit\n"
                    "\n"
                    "Outputs are written whole: a regular file through a temporary file and a rename,\n"
                    "a link's target with the link kept, a device or FIFO written into.\n"
                    "\n"
                    "Exit status:\n"
                    "  0  done\n"
                    "  1  failed (a message on standard error)\n"
                    "  2  bad usage\n";

// A usage error: one line on standard error, status 2.
struct Usage {
    std::string msg;
};
[[noreturn]] void usage_error(const std::string &msg) { throw Usage{msg}; }

struct Args {
    // An empty string means not given, for all three; parse relies on this to fill them in order
    // and to find what is missing.
    std::string cmd, arg, out;
    bool watch = false;
};

Args parse(int argc, char **argv) {
    Args a;
    bool options = true;
    for (int i = 1; i < argc; i++) {
        std::string s = argv[i];
        // After "--" each argument is taken as a plain word, so a file name may begin with a dash.
        if (options && s == "--") {
            options = false;
        } else if (options && s == "-o") {
            if (i + 1 >= argc)
                usage_error("-o needs a file name");
            if (!a.out.empty())
                usage_error("-o given twice");
            a.out = argv[++i];
            // An empty name would look like no -o at all to the checks below, so it is refused
            // here.
            if (a.out.empty())
                usage_error("-o needs a file name");
        } else if (options && s == "--watch") {
            // Accepted for any command at this point, since the command may come later on the
            // line; the check after the loop ties it to build.
            a.watch = true;
        } else if (options && s.size() > 1 && s[0] == '-' && !std::isdigit((unsigned char)s[1])) {
            // A dash before a digit is let through as a plain argument, so "grid -5" gets
            // grid_count's message about the range instead of "unknown option". A lone "-" is a
            // plain argument too.
            usage_error("unknown option '" + s + "'");
        } else if (a.cmd.empty()) {
            a.cmd = s;
        } else if (a.arg.empty()) {
            a.arg = s;
        } else {
            usage_error(a.cmd + ": one file at a time; '" + s + "' is one too many");
        }
    }
    if (a.cmd.empty())
        usage_error("no command given");
    if (a.cmd != "build" && a.cmd != "check" && a.cmd != "dump" && a.cmd != "grid")
        usage_error("unknown command '" + a.cmd + "'");
    if (a.arg.empty())
        usage_error(a.cmd +
                    (a.cmd == "grid" ? ": give the number of rooms a side, e.g. quorl-level grid 8 -o grid.boo"
                                     : ": give the file to work on"));
    if ((a.cmd == "build" || a.cmd == "grid") && a.out.empty())
        usage_error(a.cmd + ": -o is missing; give the output file, e.g. -o level.boo");
    if (a.cmd == "check" && !a.out.empty())
        usage_error("check: writes no file; -o is for build, dump and grid");
    if (a.watch && a.cmd != "build")
        usage_error("--watch is for build");
    return a;
}

// N for grid: a whole number from 1 to 100.
int grid_count(const std::string &s) {
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would
    // otherwise reject a good number.
    errno = 0;
    char *end;
    long long n = std::strtoll(s.c_str(), &end, 10);
    // Refuses text with no digits, text with something after the number such as "8x", and values
    // out of range. The bounds also make the cast to int lossless.
    if (end == s.c_str() || *end || errno == ERANGE || n < 1 || n > 100)
        throw qlevel::Error("grid: \"" + s + "\" is not a number of rooms from 1 to 100; give e.g. 8");
    return (int)n;
}

int run(const Args &a) {
    if (a.cmd == "build") {
        if (a.watch) {
            // An output that is the source is refused at once: no edit of the
            // source would change that.
            qlevel::refuse_same_file(a.arg, a.out);
            return qlevel::watch_build(a.arg, a.out);
        }
        // Warnings are printed once the build has returned and leave the status at 0.
        for (const auto &w : qlevel::build_file(a.arg, a.out))
            std::cerr << "warning: " << w << "\n";
        return 0;
    }
    if (a.cmd == "grid") {
        int n = grid_count(a.arg);
        // The generated source goes through the same compile as a user's file; "grid 8" stands in
        // for the file name in messages.
        qlevel::Compiled c = qlevel::compile(qlevel::grid_source(n), "grid " + std::to_string(n), ".");
        qlevel::write_file_atomic(a.out, std::string(c.bytes.begin(), c.bytes.end()));
        for (const auto &w : c.warnings)
            std::cerr << "warning: " << w << "\n";
        return 0;
    }
    if (a.cmd == "check") {
        // A file that does not load throws and is reported by main_status; problems in one that
        // does load are listed on standard output. Both end in status 1.
        qlevel::CheckReport r = qlevel::check_file(a.arg);
        std::cout << a.arg << ": " << r.summary() << "\n";
        for (const auto &p : r.problems)
            std::cout << a.arg << ": " << p << "\n";
        if (!r.problems.empty()) {
            std::cout << a.arg << ": " << r.problems.size() << " problem" << (r.problems.size() == 1 ? "" : "s")
                      << "\n";
            return 1;
        }
        std::cout << a.arg << ": no problems\n";
        return 0;
    }
    // dump
    if (!a.out.empty())
        qlevel::refuse_same_file(a.arg, a.out);
    std::vector<std::string> notes;
    // The notes go to standard error, so that standard output holds nothing but the source and can
    // be redirected to a file.
    std::string src = qlevel::dump_file(a.arg, &notes);
    for (const auto &n : notes)
        std::cerr << "quorl-level: note: " << n << "\n";
    if (a.out.empty())
        qtools::write_stdout(src);  // a failure is told at the end, by finish_stdout
    else
        qlevel::write_file_atomic(a.out, src);
    return 0;
}

int main_status(int argc, char **argv) {
    // Looks for --help and --version ahead of parse, so "build --help" works although its file and
    // -o are missing. The scan stops at "--", as the words after it are not options.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; i++) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::cout << USAGE;
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::cout << "quorl-level " QUORL_VERSION "\n";
            return 0;
        }
    }
    // Declared outside the try blocks because the handlers around run name the command and its
    // argument.
    Args a;
    try {
        a = parse(argc, argv);
    } catch (const Usage &u) {
        std::cerr << "quorl-level: " << u.msg << " (see quorl-level --help)\n";
        return 2;
    }
    try {
        return run(a);
    } catch (const qlevel::Error &e) {
        // Error and bad_alloc both derive from std::exception, so their handlers must come before
        // the general one. An Error is printed as it stands; the others get the command and
        // argument put in front.
        std::cerr << "quorl-level: " << e.what() << "\n";
    } catch (const std::bad_alloc &) {
        std::cerr << "quorl-level: " << a.cmd << " " << a.arg << ": out of memory\n";
    } catch (const std::exception &e) {
        std::cerr << "quorl-level: " << a.cmd << " " << a.arg << ": " << e.what() << "\n";
    }
    return 1;
}

}  // namespace

int main(int argc, char **argv) { return qtools::finish_stdout("quorl-level", main_status(argc, argv)); }
