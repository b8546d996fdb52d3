/*
 * Compares the targets of /proc/<pid>/exe for this process and another, after cutting a trailing "
 * (deleted)" marker from both; an unreadable link of this process counts as no match.
 */
#include "platform/process/ProcessIdentity.h"

#include <unistd.h>

#include <string_view>
#include <vector>

namespace process {

namespace {

constexpr std::string_view kDeleted = " (deleted)";

std::string StripDeleted(std::string path) {
  if (path.size() > kDeleted.size() &&
      std::string_view(path).substr(path.size() - kDeleted.size()) == kDeleted)
    path.resize(path.size() - kDeleted.size());
  return path;
}

}  // namespace

std::string ExecutableOf(pid_t pid) {
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::vector<char> buf(4096);
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), buf.data(), buf.size());
    if (n < 0) return {};
    // readlink does not say whether it truncated, so a result filling the buffer is read again
    // with the buffer doubled, 4096 then 8192 and so on.
    if (static_cast<size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

bool IsOurProgram(pid_t pid) {
  if (pid <= 0 || pid == ::getpid()) return false;
  const std::string ours = StripDeleted(ExecutableOf(::getpid()));
  const std::string theirs = StripDeleted(ExecutableOf(pid));
  return !ours.empty() && ours == theirs;
}

}  // namespace process
