// The command line. Options come before or after the level; "--" ends them,
// so that a level whose name starts with "-" can still be given. An option's
// value comes as --opt VALUE or --opt=VALUE, and an option is given once.
#include "app/options.h"

#include <cstring>

#include "quorl_version.h"

// One pass from left to right that stops at the first argument it cannot take. *out is reset first
// and filled along the way, so after false it may hold part of the command line. --help and
// --version only set flags and the scan goes on: "--help --bogus" is still an error.
bool parse_options(int argc, const char *const *argv, quorl_options *out, std::string *error) {
    *out = quorl_options();
    bool options_end = false;
    bool have_level = false, have_size = false;
    for (int i = 1; i < argc; i++) {
        const char *a = argv[i];
        // A lone "-" fails the a[1] test and is taken as a level name; an empty argument gets past
        // here too and is refused further down.
        if (!options_end && a[0] == '-' && a[1] != 0) {
            if (std::strcmp(a, "--") == 0) {
                options_end = true;
            } else if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
                out->help = true;
            } else if (std::strcmp(a, "--version") == 0) {
                out->version = true;
            } else if (std::strcmp(a, "--size") == 0 || std::strncmp(a, "--size=", 7) == 0) {
                // The "=" is part of the prefix compared, so "--sizes" ends up as an unknown
                // option.
                if (have_size) {
                    *error = "--size given more than once";
                    return false;
                }
                have_size = true;
                // For plain "--size" a[6] is the terminating zero, and ++i consumes the next
                // argument so that the loop does not take it for the level. That argument is used
                // whatever it looks like: "--size --help" hands "--help" to the size parser.
                // "--size=" gives an empty value, not a null one.
                const char *value = a[6] == '=' ? a + 7 : i + 1 < argc ? argv[++i] : nullptr;
                if (value == nullptr) {
                    *error = "--size needs a value";
                    return false;
                }
                if (!qtools::parse_frame_size(value, &out->width, &out->height, error))
                    return false;
            } else {
                *error = std::string("unknown option '") + a + "'";
                return false;
            }
            continue;
        }
        if (have_level) {
            *error = std::string("one level at a time: '") + out->level + "' and '" + a + "'";
            return false;
        }
        // An empty out->level means that no level was named, and quorlApp then opens level.boo; an
        // empty argument must not pass for that.
        if (a[0] == 0) {
            *error = "the level's name is empty";
            return false;
        }
        out->level = a;
        have_level = true;
    }
    return true;
}

// A string literal, so the caller frees nothing. It ends in its own newline because main prints it
// with fputs, which adds none.
const char *help_text() {
    return "Usage: quorl [OPTION]... [LEVEL]\n"
           "Walk through a portal-based 3-D level in a window.\n"
           "\n"
           "LEVEL is a level file made by quorl-level; without it, level.boo in the\n"
           "directory of the program. The viewer loads the file again whenever it\n"
           "changes on disk.\n"
           "\n"
           "Options:\n"
           "      --size=WxH  render frames of W x H pixels, from 64x48 to 3840x2160,\n"
           "                  any aspect (default 320x240); the window and full\n"
           "                  screen blow them up by whole factors\n"
           "  -h, --help      display this help and exit\n"
           "      --version   output version information and exit\n"
           "\n"
           "Controls:\n"
           "  Up, Down        walk forward, back\n"
           "  Left, Right     turn left, right\n"
           "  , .             step left, right\n"
           "  Tab (held)      run\n"
           "  Space, D        jump\n"
           "  C               crouch\n"
           "  A, Z            look up, down\n"
           "  [ ]             roll\n"
           "  Enter           level the view and stop\n"
           "  M               mouse look on or off (the mouse turns and tilts the view)\n"
           "  F10             frame rate in the window title on or off\n"
           "  F11, Alt+Enter  full screen on or off\n"
           "  F12             save the frame as quorl-YYYYMMDD-HHMMSS.png in the\n"
           "                  current directory\n"
           "  Escape          quit\n"
           "\n"
           "Exit status:\n"
           "  0    after Escape, the close box, SIGINT or SIGTERM\n"
           "  1    no display, the display was lost, or memory ran out\n"
           "  2    a command line the program does not take\n"
           "  255  the level cannot be loaded (\"xyu!\" on standard output, the\n"
           "       reason on standard error)\n";
}

// Without a newline: main's printf adds it.
std::string version_text() { return std::string("quorl ") + QUORL_VERSION; }
