// Messages and the queue of a looper.
#include "platform/Message.h"

#include <mutex>

// Keeps a message's fields in one list per value type, so an int8 and an int32 field may share a
// name without clashing. The queue's queries hold its mutex while they look, and their answers
// describe only that moment.
BMessage::BMessage() : what(0) {}
BMessage::BMessage(uint32 w) : what(w) {}

namespace {

template <typename F, typename T>
status_t add_field(std::vector<F> *fields, const char *name, T value) {
    if (name == nullptr)
        return B_BAD_VALUE;
    fields->push_back(F{name, value});
    return B_OK;
}

template <typename F, typename T>
status_t find_field(const std::vector<F> &fields, const char *name, T *value) {
    if (name == nullptr || value == nullptr)
        return B_BAD_VALUE;
    // The first match wins: after adding 1 and then 2 under one name, the search gives 1.
    for (const F &f : fields) {
        if (f.name == name) {
            *value = f.value;
            return B_OK;
        }
    }
    return B_NAME_NOT_FOUND;
}

}  // namespace

status_t BMessage::AddInt8(const char *name, int8 value) { return add_field(&int8s_, name, value); }
status_t BMessage::FindInt8(const char *name, int8 *value) const { return find_field(int8s_, name, value); }
status_t BMessage::AddInt32(const char *name, int32 value) { return add_field(&int32s_, name, value); }
status_t BMessage::FindInt32(const char *name, int32 *value) const { return find_field(int32s_, name, value); }

status_t BMessage::AddRef(const char *name, const entry_ref *ref) {
    if (ref == nullptr)
        return B_BAD_VALUE;
    return add_field(&refs_, name, *ref);
}

status_t BMessage::FindRef(const char *name, entry_ref *ref) const { return find_field(refs_, name, ref); }

int32 BMessageQueue::CountMessages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return int32(messages_.size());
}

bool BMessageQueue::FindMessage(uint32 what, int32 index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // index drops only on a message with the right code, since && stops earlier otherwise. With
    // codes A, B, A and index 1, the first A lowers it to 0 and the second A matches.
    for (const BMessage &m : messages_)
        if (m.what == what && index-- == 0)
            return true;
    return false;
}
