// Entries: a file reached by a path, the link at its end followed or not.
#include "platform/Entry.h"

#include <climits>
#include <cstdlib>
#include <vector>

// Keeps a path and a status side by side: SetTo decides both, and the getters return a bad status
// before they touch the path. Without traverse the name is stored unchecked, so B_OK does not
// prove that the file exists.
BEntry::BEntry() = default;
BEntry::BEntry(const entry_ref *ref, bool traverse) { SetTo(ref, traverse); }

status_t BEntry::SetTo(const entry_ref *ref, bool traverse) {
    status_ = B_BAD_VALUE;
    path_.clear();
    if (ref == nullptr || ref->name.empty())
        return status_;
    path_ = ref->name;
    if (traverse) {
        std::vector<char> buf(PATH_MAX + 1);
        // realpath fails when part of the path is missing, so a dangling link ends in B_ERROR
        // here.
        if (realpath(ref->name.c_str(), buf.data()) == nullptr)
            return status_ = B_ERROR;
        path_ = buf.data();
    }
    return status_ = B_OK;
}

status_t BEntry::InitCheck() const { return status_; }

status_t BEntry::GetStat(struct stat *st) const {
    if (st == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return status_;
    return stat(path_.c_str(), st) == 0 ? B_OK : B_ERROR;
}

status_t BEntry::GetPath(BPath *path) const {
    if (path == nullptr)
        return B_BAD_VALUE;
    if (status_ != B_OK)
        return status_;
    return path->SetTo(path_.c_str());
}
