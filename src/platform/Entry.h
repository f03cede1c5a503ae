// A reference to a file by its name, and the entry that names it.
#pragma once
#include <sys/stat.h>

#include <string>

#include "platform/OS.h"
#include "platform/Path.h"

struct entry_ref {
    std::string name;  // the path the file was reached by
};

class BEntry {
public:
    BEntry();
    // traverse: whether a link at the end of the path is resolved to its
    // target (true) or the link itself is meant (false).
    explicit BEntry(const entry_ref *ref, bool traverse = false);
    status_t SetTo(const entry_ref *ref, bool traverse = false);
    status_t InitCheck() const;
    status_t GetPath(BPath *path) const;
    // The record of the file the entry names (a link at the end of the path
    // followed): type, size, modification time, device and inode. B_ERROR
    // when there is no such file or it cannot be reached.
    status_t GetStat(struct stat *st) const;

private:
    std::string path_;
    status_t status_ = B_ERROR;
};
