// The lock.
#include "platform/Locker.h"

// Wraps a recursive mutex; the name is dropped and Lock blocks until it succeeds.
BLocker::BLocker(const char *) {}
BLocker::~BLocker() = default;
bool BLocker::Lock() {
    mutex_.lock();
    return true;
}
void BLocker::Unlock() { mutex_.unlock(); }
