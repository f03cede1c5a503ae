// Threads over std::thread, the clock over the monotonic clock.
#include "platform/OS.h"

#include <pthread.h>
#ifdef __EMSCRIPTEN__
#include <emscripten/threading.h>
#endif

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

namespace {

// Runs each spawned thread behind a gate: the std::thread starts at once but sleeps on a shared
// condition variable until its record is marked resumed. One mutex guards the table, the id
// counter and the resumed flags. The table and the thread's closure share the record, so it
// outlives its removal from the table. Waiting for a thread removes its entry, so an id can be
// waited for only once.
struct ThreadRecord {
    thread_func func;
    void *data;
    std::string name;
    int32 priority;
    bool resumed = false;
    int32 result = 0;
    std::thread thread;
};

std::mutex threads_mutex;
std::condition_variable threads_cv;
// Never destroyed: a thread still running when the process ends must not meet
// a table that is being torn down.
auto &threads = *new std::map<thread_id, std::shared_ptr<ThreadRecord>>;
thread_id next_thread_id = 1;

}  // namespace

thread_id spawn_thread(thread_func func, const char *name, int32 priority, void *data) {
    if (func == nullptr)
        return B_BAD_VALUE;
    auto rec = std::make_shared<ThreadRecord>();
    rec->func = func;
    rec->data = data;
    rec->name = name != nullptr ? name : "";
    rec->priority = priority;
    // Held until the return: the new thread needs this mutex to pass its gate, so it cannot run
    // func before its handle and table entry are in place.
    std::lock_guard<std::mutex> lock(threads_mutex);
    thread_id id = next_thread_id++;
    try {
        rec->thread = std::thread([rec] {
            {
                std::unique_lock<std::mutex> wait(threads_mutex);
                // The flag opens the gate, not the wake-up: notify_all wakes all suspended
                // threads, and a resume that came before this wait still counts.
                threads_cv.wait(wait, [&] { return rec->resumed; });
            }
#ifdef __EMSCRIPTEN__
            emscripten_set_thread_name(pthread_self(), rec->name.c_str());
#else
            // Linux keeps 15 characters of a thread's name.
            pthread_setname_np(pthread_self(), rec->name.substr(0, 15).c_str());
#endif
            rec->result = rec->func(rec->data);
        });
    } catch (const std::system_error &) {
        return B_NO_MORE_THREADS;
    }
    threads[id] = rec;
    return id;
}

status_t resume_thread(thread_id thread) {
    std::lock_guard<std::mutex> lock(threads_mutex);
    auto it = threads.find(thread);
    if (it == threads.end())
        return B_BAD_THREAD_ID;
    it->second->resumed = true;
    threads_cv.notify_all();
    return B_OK;
}

status_t wait_for_thread(thread_id thread, status_t *exit_value) {
    std::shared_ptr<ThreadRecord> rec;
    {
        std::lock_guard<std::mutex> lock(threads_mutex);
        auto it = threads.find(thread);
        if (it == threads.end())
            return B_BAD_THREAD_ID;
        rec = it->second;
        threads.erase(it);
        rec->resumed = true;
        threads_cv.notify_all();
    }
    // A thread cannot join itself. Its entry is already erased, so the handle is detached;
    // destroying a joinable std::thread would terminate the process.
    if (rec->thread.get_id() == std::this_thread::get_id()) {
        rec->thread.detach();
        return B_BAD_THREAD_ID;
    }
    // Joined with the mutex released, because a thread still at its gate needs it to go on. After
    // the join, result can be read without a lock.
    rec->thread.join();
    if (exit_value != nullptr)
        *exit_value = rec->result;
    return B_OK;
}

status_t snooze(bigtime_t microseconds) {
    if (microseconds > 0)
        std::this_thread::sleep_for(std::chrono::microseconds(microseconds));
    return B_OK;
}

bigtime_t system_time() {
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
