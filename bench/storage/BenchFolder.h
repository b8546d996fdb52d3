// A temporary folder for a benchmark's database files, removed at exit.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

#include "core/TextCodec.h"

using namespace core;

namespace benchutil {

class Folder {
 public:
  Folder() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quorvel-bench-XXXXXX").string();
    // mkdtemp fills in the XXXXXX of pattern's own buffer in place; if it fails, path_ stays
    // empty.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~Folder() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::string& path() const { return path_; }
  // The trailing slash lets callers append a file name directly.
  std::wstring wide() const { return text::FileNameToWide(path_) + L"/"; }

 private:
  std::string path_;
};

}  // namespace benchutil
