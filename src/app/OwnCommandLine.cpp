/*
 * Turns argv into one wide command-line text, putting the current folder in front of each relative
 * positional argument before the tokens are joined.
 */
#include "app/OwnCommandLine.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

#include "core/StrUtils.h"
#include "core/TextCodec.h"

namespace app {

using namespace core;

namespace {

std::string CurrentFolder() {
  std::vector<char> buf(4096);
  // Starts at 4096 bytes and doubles while getcwd reports ERANGE; any other error yields an empty
  // folder, which leaves every argument unprefixed.
  while (::getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

bool NeedsFolder(const std::string& arg) {
  return !arg.empty() && arg[0] != '-' && arg[0] != '/';
}

}  // namespace

std::wstring OwnCommandLine(int argc, const char* const* argv, const std::string& cwd) {
  const std::string folder = cwd.empty() ? CurrentFolder() : cwd;
  std::vector<std::wstring> args;
  for (int i = 0; i < argc; ++i) {
    std::string arg = argv[i];
    if (i > 0 && NeedsFolder(arg) && !folder.empty())
      arg = folder + (folder.back() == '/' ? "" : "/") + arg;
    args.push_back(text::FileNameToWide(arg));
  }
  return str::JoinCommandLine(args);
}

}  // namespace app
