// An object that receives messages and handles them one at a time on its own
// thread (the application's loop runs on the thread that calls its Run).
#pragma once
#include <condition_variable>
#include <thread>

#include "platform/Message.h"
#include "platform/OS.h"

class BLooper {
public:
    explicit BLooper(const char *name = nullptr);
    virtual ~BLooper();
    BLooper(const BLooper &) = delete;
    BLooper &operator=(const BLooper &) = delete;

    // Queues a copy of the message; any thread may post.
    status_t PostMessage(uint32 what);
    status_t PostMessage(const BMessage *message);

    // Hooks, called on the looper's thread with the looper locked.
    virtual void MessageReceived(BMessage *message);
    // Asked on B_QUIT_REQUESTED; true lets the looper quit.
    virtual bool QuitRequested();

    // While a thread holds the lock, the looper's thread handles no message:
    // another thread may then call the looper's hooks itself.
    bool Lock();
    void Unlock();

    BMessageQueue *MessageQueue();

protected:
    // Starts the looper's own thread, once. The thread ends when the looper
    // quits and deletes the looper as its last act.
    void StartLooperThread();
    bool LooperThreadRunning() const;
    // Handles one message: a quit request asks QuitRequested, everything else
    // goes to MessageReceived. Returns true when the looper is to quit.
    bool DispatchMessage(BMessage *message);
    // Takes the oldest queued message, waiting at most timeout microseconds
    // (forever for a negative timeout). False when there was none.
    bool NextMessage(BMessage *message, bigtime_t timeout);
    // Queues the request that ends the looper's thread without asking.
    void PostForcedQuit();

private:
    void Loop();

    BMessageQueue queue_;
    std::condition_variable queued_;
    std::recursive_mutex lock_;
    std::thread thread_;
    bool running_ = false;
};
