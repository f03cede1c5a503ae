// Messages and the queue of a looper.
#include "platform/Message.h"

#include <mutex>

BMessage::BMessage() : what(0) {}
BMessage::BMessage(uint32 w) : what(w) {}

status_t BMessage::AddInt8(const char *name, int8 value)
{
    if (name == nullptr)
        return B_BAD_VALUE;
    int8s_.push_back(Field{name, value});
    return B_OK;
}

status_t BMessage::FindInt8(const char *name, int8 *value) const
{
    if (name == nullptr || value == nullptr)
        return B_BAD_VALUE;
    for (const Field &f : int8s_) {
        if (f.name == name) {
            *value = f.value;
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

status_t BMessage::AddRef(const char *name, const entry_ref *ref)
{
    if (name == nullptr || ref == nullptr)
        return B_BAD_VALUE;
    refs_.push_back(RefField{name, *ref});
    return B_OK;
}

status_t BMessage::FindRef(const char *name, entry_ref *ref) const
{
    if (name == nullptr || ref == nullptr)
        return B_BAD_VALUE;
    for (const RefField &f : refs_) {
        if (f.name == name) {
            *ref = f.ref;
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

int32 BMessageQueue::CountMessages() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return int32(messages_.size());
}

bool BMessageQueue::FindMessage(uint32 what, int32 index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (const BMessage &m : messages_)
        if (m.what == what && index-- == 0)
            return true;
    return false;
}
