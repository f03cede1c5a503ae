// Loopers: a thread of its own that handles the messages posted to it.
#include "platform/Looper.h"
#include "platform/internal.h"

#include <chrono>

namespace {
// Ends a looper's thread without asking QuitRequested.
const uint32 QUIT_NOW = 0x5f515549;  // '_QUI'
}  // namespace

BLooper::BLooper(const char *) {}

BLooper::~BLooper() {
    // A looper is deleted by its own thread as the thread's last act, or
    // before its thread ever started.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
    else if (thread_.joinable())
        thread_.detach();
}

status_t BLooper::PostMessage(uint32 what) {
    BMessage m(what);
    return PostMessage(&m);
}

status_t BLooper::PostMessage(const BMessage *message) {
    if (message == nullptr)
        return B_BAD_VALUE;
    {
        std::lock_guard<std::mutex> lock(queue_.mutex_);
        queue_.messages_.push_back(*message);
    }
    queued_.notify_all();
    platform::wake_main();
    return B_OK;
}

void BLooper::MessageReceived(BMessage *) {}
bool BLooper::QuitRequested() { return true; }

bool BLooper::Lock() {
    lock_.lock();
    return true;
}
void BLooper::Unlock() { lock_.unlock(); }

BMessageQueue *BLooper::MessageQueue() { return &queue_; }

bool BLooper::DispatchMessage(BMessage *message) {
    if (message->what == QUIT_NOW)
        return true;
    if (message->what == B_QUIT_REQUESTED)
        return QuitRequested();
    MessageReceived(message);
    return false;
}

bool BLooper::NextMessage(BMessage *message, bigtime_t timeout) {
    std::unique_lock<std::mutex> lock(queue_.mutex_);
    auto ready = [&] { return !queue_.messages_.empty(); };
    if (timeout < 0)
        queued_.wait(lock, ready);
    else if (timeout > 0)
        queued_.wait_for(lock, std::chrono::microseconds(timeout), ready);
    if (queue_.messages_.empty())
        return false;
    *message = queue_.messages_.front();
    queue_.messages_.pop_front();
    return true;
}

void BLooper::PostForcedQuit() { PostMessage(QUIT_NOW); }

void BLooper::StartLooperThread() {
    if (running_)
        return;
    running_ = true;
    platform::looper_started();
    thread_ = std::thread([this] { Loop(); });
}

bool BLooper::LooperThreadRunning() const { return running_; }

void BLooper::Loop() {
    for (;;) {
        // Wait for a message without the lock, then take the lock before
        // taking the message: a thread that holds the lock sees the queue
        // standing still.
        {
            std::unique_lock<std::mutex> lock(queue_.mutex_);
            queued_.wait(lock, [&] { return !queue_.messages_.empty(); });
        }
        Lock();
        BMessage m;
        bool quit = NextMessage(&m, 0) && DispatchMessage(&m);
        Unlock();
        if (quit)
            break;
    }
    std::thread self = std::move(thread_);
    delete this;
    platform::looper_ended(std::move(self));
}
