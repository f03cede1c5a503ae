// X11's error hooks. Xlib's own handlers print and call exit(), which runs
// the static destructors while other threads still use what they free; an
// error on a window that another client has just moved, unmapped or
// reparented is not even ours to die of. Kept in a file of its own so that
// Xlib's macros (None, Status, Bool...) stay out of the rest of the layer.
#include "platform/internal.h"

#ifdef QUORL_HAVE_X11
#include <X11/Xlib.h>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> error_told{false};

// A protocol error: the request failed, the program goes on. Only the first
// is reported, so that a window manager busy with our frame cannot flood the
// terminal.
int on_error(::Display *dpy, XErrorEvent *e) {
    if (error_told.exchange(true))
        return 0;
    char text[160] = "", request[160] = "", number[16];
    XGetErrorText(dpy, e->error_code, text, sizeof text);
    std::snprintf(number, sizeof number, "%d", int(e->request_code));
    XGetErrorDatabaseText(dpy, "XRequest", number, number, request, sizeof request);
    std::fprintf(stderr, "quorl: ignoring an X error (%s on %s); further ones are not reported\n", text, request);
    return 0;
}

// The connection is gone: Xlib ends the process if this returns, so it does
// not return.
int on_io_error(::Display *) { platform::display_lost("lost the connection to the X server"); }

}  // namespace

namespace platform {

void watch_x_errors() {
    XSetErrorHandler(on_error);
    XSetIOErrorHandler(on_io_error);
}

}  // namespace platform

#else

namespace platform {
void watch_x_errors() {}
}  // namespace platform

#endif
