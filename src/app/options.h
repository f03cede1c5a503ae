// The viewer's command line: quorl [OPTION]... [LEVEL].
#pragma once
#include <string>

#include "common/frame_size.h"

struct quorl_options {
    std::string level;     // empty: level.boo beside the executable
    bool help = false;     // --help, -h
    bool version = false;  // --version
    // --size WxH: the frame the viewer renders.
    int width = qtools::FRAME_DEFAULT_W, height = qtools::FRAME_DEFAULT_H;
};

// Reads argv[1..argc-1]. False for a command line the viewer does not take,
// with a one-line reason (no program name, no newline) in *error.
bool parse_options(int argc, const char *const *argv, quorl_options *out, std::string *error);

// The text of --help: usage, options and the controls, in the usual layout of
// GNU programs (the manual page is made from it).
const char *help_text();
// The first line of --version.
std::string version_text();
