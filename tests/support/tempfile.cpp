/*
 * Creates a uniquely named file with mkstemp, which fills in the X's of path, and writes the bytes
 * piece by piece, since one write may take fewer than asked.
 */
#include "tempfile.h"

#include <unistd.h>

#include <cstdlib>

std::string temp_file_of(const std::vector<unsigned char> &bytes) {
    char path[] = "/tmp/quorl-test-XXXXXX";
    int fdn = mkstemp(path);
    if (fdn < 0)
        return "";
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fdn, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            break;
        done += (size_t)n;
    }
    ::close(fdn);
    return path;
}
