#pragma once
// A file system for the file operations whose trash refuses the files of
// the names it is given (their last names); everything else takes the real
// way, into the real (test) trash.

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/shell/FileOperationFs.h"

namespace testsupport {

class RefusingTrashFs : public shell::FileOperationFs {
 public:
  std::vector<std::string> refused;  // last names, exact bytes

  int MoveToTrash(const std::string& path) override {
    const std::string name = path.substr(path.rfind('/') + 1);
    if (std::find(refused.begin(), refused.end(), name) != refused.end()) return -EACCES;
    return FileOperationFs::MoveToTrash(path);
  }
};

}  // namespace testsupport
