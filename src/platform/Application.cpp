// The application object and its loop, the executable's path, and the hand-
// over of work to the main thread.
#include "platform/Application.h"
#include "platform/DirectWindow.h"
#include "platform/internal.h"

#include <signal.h>
#include <sys/auxv.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

// Runs a message loop on the main thread and lets other threads borrow that thread for work only
// it may do. Such work waits in a mutex-guarded queue that the loop empties on each pass, while
// the caller sleeps until its call is marked done. A registry of windows and looper threads under
// a second mutex tells the loop when the last window has gone, so it can join the ended threads
// and return. The constructor must run first, on the thread that later calls Run, because it
// records which thread is the main one.
BApplication *be_app = nullptr;

namespace platform {
namespace {

std::thread::id main_thread;

// Lives on the stack of the waiting caller, so the queue's pointer to it is good only until done
// is set.
struct MainCall {
    const std::function<void()> *fn;
    bool done = false;
};

std::mutex calls_mutex;
std::condition_variable calls_done;
std::deque<MainCall *> calls;
MainCall *serving = nullptr;  // the call the main thread is running, if any

std::atomic<bool> quit_signal{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

void on_quit_signal(int) { quit_signal = true; }

std::mutex wake_mutex;
std::condition_variable wake_cv;
// Remembers a wake that arrives before the wait begins; guarded by wake_mutex.
bool woken = false;

std::mutex registry_mutex;
std::vector<BDirectWindow *> window_list;
int loopers_running = 0;
std::vector<std::thread> loopers_ended;

}  // namespace

void set_main_thread() { main_thread = std::this_thread::get_id(); }
bool on_main_thread() { return std::this_thread::get_id() == main_thread; }

// Blocks until fn has run on the main thread, which is why fn can capture the caller's locals by
// reference. Calls made on the main thread run at once, since queueing them would make the thread
// wait for itself.
void call_on_main(const std::function<void()> &fn) {
    if (on_main_thread()) {
        fn();
        return;
    }
    MainCall call{&fn};
    std::unique_lock<std::mutex> lock(calls_mutex);
    calls.push_back(&call);
    lock.unlock();
    wake_main();
    lock.lock();
    // The predicate also covers a call finished before this wait starts.
    calls_done.wait(lock, [&] { return call.done; });
}

void serve_main_calls() {
    for (;;) {
        MainCall *call;
        {
            std::lock_guard<std::mutex> lock(calls_mutex);
            if (calls.empty())
                return;
            call = calls.front();
            calls.pop_front();
        }
        // No lock is held while the function runs, so other threads can go on queueing calls.
        serving = call;
        (*call->fn)();
        serving = nullptr;
        {
            std::lock_guard<std::mutex> lock(calls_mutex);
            // Once done is seen the caller may return and destroy the record, so call is not
            // touched after this block.
            call->done = true;
        }
        calls_done.notify_all();
    }
}

// Releases the caller of a function that will not return to serve_main_calls. It must run on the
// main thread, as serving is read without a lock.
void abandon_main_call() {
    if (serving == nullptr)
        return;
    {
        std::lock_guard<std::mutex> lock(calls_mutex);
        serving->done = true;
    }
    serving = nullptr;
    calls_done.notify_all();
}

void wait_for_waker(bigtime_t timeout) {
    std::unique_lock<std::mutex> lock(wake_mutex);
    wake_cv.wait_for(lock, std::chrono::microseconds(timeout), [] { return woken; });
    woken = false;
}

void wake_waiter() {
    {
        std::lock_guard<std::mutex> lock(wake_mutex);
        woken = true;
    }
    wake_cv.notify_all();
}

void catch_quit_signals() {
    struct sigaction sa {};
    sa.sa_handler = on_quit_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

// Reading clears the flag, so several signals between two polls count as one request.
bool quit_signalled() { return quit_signal.exchange(false); }

void add_window(BDirectWindow *w) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    window_list.push_back(w);
}

void remove_window(BDirectWindow *w) {
    std::lock_guard<std::mutex> lock(registry_mutex);
    window_list.erase(std::remove(window_list.begin(), window_list.end(), w), window_list.end());
}

// Returns a copy, so callers can walk it without the lock while windows come and go.
std::vector<BDirectWindow *> windows() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    return window_list;
}

void looper_started() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    loopers_running++;
}

// A thread cannot join itself, so it leaves its handle for the main thread. Handle and count
// change under one lock: when the count reads 0, every ended thread's handle is already listed.
void looper_ended(std::thread self) {
    {
        std::lock_guard<std::mutex> lock(registry_mutex);
        loopers_ended.push_back(std::move(self));
        loopers_running--;
    }
    wake_main();
}

int running_loopers() {
    std::lock_guard<std::mutex> lock(registry_mutex);
    return loopers_running;
}

void join_ended_loopers() {
    std::vector<std::thread> ended;
    {
        std::lock_guard<std::mutex> lock(registry_mutex);
        ended.swap(loopers_ended);
    }
    // Joins outside the lock, so that other loopers can still register their end meanwhile.
    for (std::thread &t : ended)
        t.join();
}

}  // namespace platform

// ---------------------------------------------------------------------------

namespace {

#ifdef __EMSCRIPTEN__
// In a web page the program is /quorl in a file system of its own, and the page
// puts its default level beside it.
std::string started_as() { return "/quorl"; }
#else
// The path the executable was started by, as the kernel was handed it: when
// that is a link, the link itself, not its target (which /proc/self/exe would
// give). Made absolute from the directory the program started in.
std::string started_as() {
    const char *execfn = reinterpret_cast<const char *>(getauxval(AT_EXECFN));
    std::string p = execfn != nullptr ? execfn : "";
    if (p.empty()) {
        std::vector<char> buf(PATH_MAX + 1);
        ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size() - 1);
        // readlink adds no terminator, so the length comes from its result.
        if (n > 0)
            p.assign(buf.data(), size_t(n));
    }
    BPath abs(p.c_str());
    return abs.InitCheck() == B_OK ? abs.Path() : p;
}
#endif

std::string executable_path;

}  // namespace

BApplication::BApplication(const char *signature)
    : BLooper("application"), signature_(signature != nullptr ? signature : "") {
    be_app = this;
    platform::set_main_thread();
    platform::catch_quit_signals();
    executable_path = started_as();
}

BApplication::~BApplication() {
    platform::join_ended_loopers();
    platform::display_shutdown();
    if (be_app == this)
        be_app = nullptr;
}

status_t BApplication::GetAppInfo(app_info *info) const {
    if (info == nullptr)
        return B_BAD_VALUE;
    info->ref.name = executable_path;
    info->signature = signature_;
    return executable_path.empty() ? B_ERROR : B_OK;
}

bool BApplication::QuitRequested() { return true; }

thread_id BApplication::Run() {
    bigtime_t last_present = 0;
    std::vector<BDirectWindow *> closing;
    for (;;) {
        platform::serve_main_calls();
        // An interrupt or a termination request ends the program the way the
        // close box does.
        if (platform::quit_signalled())
            PostMessage(B_QUIT_REQUESTED);
        BMessage m;
        while (NextMessage(&m, 0)) {
            if (m.what == B_QUIT_REQUESTED) {
                if (QuitRequested())
                    quit_accepted_ = true;
            } else {
                Lock();
                MessageReceived(&m);
                Unlock();
            }
        }
        if (quit_accepted_) {
            std::vector<BDirectWindow *> open = platform::windows();
            for (BDirectWindow *w : open) {
                // Windows stay registered until destroyed, which can take several passes; closing
                // ensures each is told to quit just once.
                if (std::find(closing.begin(), closing.end(), w) == closing.end()) {
                    closing.push_back(w);
                    w->Quit();
                }
            }
            // Looping on until both are gone matters because a window's destructor hands work to
            // this thread and waits for it.
            if (open.empty() && platform::running_loopers() == 0)
                break;
        }
        bigtime_t now = system_time();
        // Times are in microseconds: after a present at 100000, a pass at 112000 skips and one at
        // 116000 presents again.
        if (now - last_present >= 16000) {
            platform::display_present_all();
            last_present = now;
        }
        platform::main_wait(4000);
    }
    platform::serve_main_calls();
    platform::join_ended_loopers();
    return B_OK;
}
