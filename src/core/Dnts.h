// A list of file names in one buffer, each name followed by a NUL and the
// whole list by one more NUL once terminated: the form file lists are
// handed around in between the clipboard, the file operations and drags.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace core {

namespace str {

class Dnts {
 public:
  void Clear() {
    buffer_.clear();
    terminated_ = false;
    count_ = 0;
  }
  // An empty name is ignored.
  void Add(std::wstring_view name) {
    if (name.empty()) return;
    buffer_.append(name);
    buffer_.push_back(L'\0');
    ++count_;
  }
  // Appends the final NUL; a second call does nothing.
  void Terminate() {
    if (terminated_) return;
    buffer_.push_back(L'\0');
    terminated_ = true;
  }
  int Count() const { return count_; }
  bool Terminated() const { return terminated_; }
  // The whole buffer with every NUL.
  const std::wstring& Buffer() const { return buffer_; }
  // The names in the order they were added.
  std::vector<std::wstring> Names() const {
    std::vector<std::wstring> names;
    names.reserve(static_cast<size_t>(count_));
    size_t start = 0;
    for (int i = 0; i < count_; ++i) {
      size_t end = buffer_.find(L'\0', start);
      names.emplace_back(buffer_, start, end - start);
      start = end + 1;
    }
    return names;
  }

 private:
  std::wstring buffer_;
  bool terminated_ = false;
  int count_ = 0;
};

}  // namespace str

}  // namespace core
