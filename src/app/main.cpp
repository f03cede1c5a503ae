// The viewer: the command line, the application object, its loop, and a
// normal end.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/options.h"
#include "app/quorlApp.h"

int main(int argc, char **argv)
{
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
