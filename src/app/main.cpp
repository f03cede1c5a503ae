// The viewer: the command line, the application object, its loop, and a
// normal end.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "app/options.h"
#include "app/quorlApp.h"

namespace {

std::terminate_handler default_terminate;

// Memory running out where nothing catches it (a frame's clip lists, on the
// drawing thread or any other) is one line and status 1, not an abort with a
// trace. Nothing is released on the way out, so no thread can meet freed
// state. Any other escaped exception goes to the usual handler.
void on_terminate() {
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc &) {
            static const char text[] = "quorl: out of memory\n";
            if (write(STDERR_FILENO, text, sizeof text - 1) < 0) {
                // Nothing more can be said.
            }
            _exit(1);
        } catch (...) {
        }
    }
    default_terminate ? default_terminate() : std::abort();
}

}  // namespace

int main(int argc, char **argv) {
    default_terminate = std::set_terminate(on_terminate);
    quorl_options options;
    std::string error;
    if (!parse_options(argc, argv, &options, &error)) {
        std::fprintf(stderr, "quorl: %s (see quorl --help)\n", error.c_str());
        return 2;
    }
    if (options.help || options.version) {
        if (options.help)
            std::fputs(help_text(), stdout);
        else
            std::printf("%s\n", version_text().c_str());
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            std::fprintf(stderr, "quorl: cannot write to standard output: %s\n", std::strerror(errno));
            return 1;
        }
        return 0;
    }
    quorlApp *app = new quorlApp(options.level, options.width, options.height);
    app->Run();
    delete app;
    return 0;
}
