// What the platform's own files share: the main thread and the calls other
// threads hand to it, the list of windows, the looper threads.
#pragma once
#include <functional>
#include <thread>
#include <vector>

#include "platform/OS.h"

class BDirectWindow;

namespace platform {

// The thread that made the application runs the display.
void set_main_thread();
bool on_main_thread();
// Runs fn on the main thread and returns once it has run. On the main thread
// itself it runs at once; elsewhere it waits until the main thread serves it
// (in the application's loop, or while the main thread waits for something).
void call_on_main(const std::function<void()> &fn);
// Main thread: runs the calls handed over so far.
void serve_main_calls();
// Main thread, from inside a call being served that will never return: lets
// the thread that handed it over go on.
void abandon_main_call();
// Main thread: waits up to timeout microseconds for events, calls or
// messages, handling display events as they come. Defined by the display.
void main_wait(bigtime_t timeout);
// Any thread: cuts a main_wait short.
void wake_main();
// The main thread's wait when no display event can end it: up to timeout
// microseconds, or until wake_waiter is called (before or during the wait).
void wait_for_waker(bigtime_t timeout);
void wake_waiter();

void add_window(BDirectWindow *w);
void remove_window(BDirectWindow *w);
std::vector<BDirectWindow *> windows();

// A looper thread has started; one that ends hands over its own handle to be
// joined by the main thread.
void looper_started();
void looper_ended(std::thread self);
int running_loopers();
void join_ended_loopers();

// Display events and showing every window's screen; main thread.
void display_pump();
void display_present_all();
void display_shutdown();

// The desktop is gone (the X server ended or dropped the connection): no
// display call is made from here on, every window closes at once (each joins
// its drawing thread as it goes), and the process ends with status 1 without
// running static destructors. Main thread.
[[noreturn]] void display_lost(const char *why);
// On X11: errors that another client's doings cause on our windows (a window
// manager frame gone under a request) are logged once and survived; a lost
// connection goes to display_lost. Harmless without X11. Before video start-up.
void watch_x_errors();

// SIGINT and SIGTERM become a quit request to the application; the loop asks
// with quit_signalled, which reports each signal once.
void catch_quit_signals();
bool quit_signalled();

}  // namespace platform
