// Kernel services of the platform: integer types, status codes, threads with a
// name and a priority, sleeping and the microsecond clock.
#pragma once
#include <cstdint>

typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

typedef int32 status_t;
typedef int64 bigtime_t;  // microseconds
typedef int32 thread_id;
typedef int32 (*thread_func)(void *data);

enum : status_t {
    B_OK = 0,
    B_ERROR = -1,
    B_NO_MEMORY = -2,
    B_BAD_VALUE = -3,
    B_NAME_NOT_FOUND = -4,
    B_BAD_THREAD_ID = -5,
    B_NO_MORE_THREADS = -6,
};

enum {
    B_LOW_PRIORITY = 5,
    B_NORMAL_PRIORITY = 10,
    B_DISPLAY_PRIORITY = 15,
};

// Creates a suspended thread that will run func(data) once resumed, or
// returns B_NO_MORE_THREADS when the system has no room for one. The name
// shows in the system's thread list (cut to what it allows). The priority is
// recorded only: ordinary Linux processes cannot raise a thread above the
// others, and every priority the program uses is the normal one.
thread_id spawn_thread(thread_func func, const char *name, int32 priority, void *data);
// Lets a thread made by spawn_thread start running.
status_t resume_thread(thread_id thread);
// Waits until the thread has returned and hands back its result. A thread that
// was never resumed is resumed first, so that it can end.
status_t wait_for_thread(thread_id thread, status_t *exit_value);

// Sleeps at least the given number of microseconds.
status_t snooze(bigtime_t microseconds);
// Microseconds since an arbitrary start; never decreases.
bigtime_t system_time();
