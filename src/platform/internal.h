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
// Main thread: waits up to timeout microseconds for events, calls or
// messages, handling display events as they come. Defined by the display.
void main_wait(bigtime_t timeout);
// Any thread: cuts a main_wait short.
void wake_main();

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

}  // namespace platform
