// A lock between threads. The same thread may take it again while it holds it;
// it is free once every Lock has had its Unlock.
#pragma once
#include <mutex>

class BLocker {
public:
    explicit BLocker(const char *name = nullptr);
    ~BLocker();
    BLocker(const BLocker &) = delete;
    BLocker &operator=(const BLocker &) = delete;

    bool Lock();
    void Unlock();

private:
    std::recursive_mutex mutex_;
};
