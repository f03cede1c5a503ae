// F12: the frame as the window shows it, saved as a PNG in the current
// directory.
#pragma once
#include <ctime>
#include <string>

// "quorl-YYYYMMDD-HHMMSS.png" for the local time t.
std::string screenshot_name(std::time_t t);

// Saves the w x h frame through the palette, the same pixels as quorl-shot's
// PNG, under screenshot_name of now in the current directory (with "-2",
// "-3", ... before ".png" when that name is taken: no file is replaced), and
// prints the file's path on standard output. A failure is one line on
// standard error; the viewer goes on either way. False on failure.
bool save_screenshot(const unsigned char *frame, int w, int h, const unsigned char *pal);
