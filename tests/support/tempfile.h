// Files on disk for the tests whose subject is a file: the loader's and the
// tools' handling of paths, and the viewer opening a level by its name.
#pragma once
#include <string>
#include <vector>

// Writes bytes to a fresh file under /tmp and returns its path ("" when it
// cannot be made). The caller removes it.
std::string temp_file_of(const std::vector<unsigned char> &bytes);
