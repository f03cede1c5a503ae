// Messages between threads: a command code and a few named fields.
#pragma once
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Entry.h"
#include "platform/OS.h"

// Command codes.
enum : uint32 {
    B_QUIT_REQUESTED = 0x5f515954,    // '_QRQ'
    B_KEY_DOWN = 0x5f4b5944,          // '_KYD'
    B_KEY_UP = 0x5f4b5955,            // '_KYU'
    B_SIMPLE_DATA = 0x4d494d45,       // 'MIME': something dropped, files in "refs"
    B_MOUSE_MOVED = 0x5f4d4d56,       // '_MMV'
    B_WINDOW_ACTIVATED = 0x5f414354,  // '_ACT'
};

class BMessage {
public:
    uint32 what;

    BMessage();
    explicit BMessage(uint32 what);

    status_t AddInt8(const char *name, int8 value);
    // B_OK and the value when the message has an int8 field of that name,
    // B_NAME_NOT_FOUND otherwise (the value is then left as it was).
    status_t FindInt8(const char *name, int8 *value) const;
    // A file by its name; the first one of that name is found.
    status_t AddRef(const char *name, const entry_ref *ref);
    status_t FindRef(const char *name, entry_ref *ref) const;
    status_t AddInt32(const char *name, int32 value);
    // As FindInt8, for an int32 field.
    status_t FindInt32(const char *name, int32 *value) const;

private:
    template <typename T>
    struct Field {
        std::string name;
        T value;
    };
    std::vector<Field<int8>> int8s_;
    std::vector<Field<int32>> int32s_;
    std::vector<Field<entry_ref>> refs_;
};

// The messages a looper has been sent and not yet handled, oldest first.
class BMessageQueue {
public:
    int32 CountMessages() const;
    // Whether the index-th queued message with this command code exists.
    bool FindMessage(uint32 what, int32 index = 0) const;

private:
    friend class BLooper;
    mutable std::mutex mutex_;
    std::deque<BMessage> messages_;
};
