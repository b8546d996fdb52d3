// This process's command line as one text, the form HandleCommandLine takes
// and a second start hands over: every positional parameter made absolute
// against the current folder first, because the running instance that
// receives it has a current folder of its own.
#pragma once

#include <string>

namespace app {

// argv[0] stays as it is; a token starting with "-" is an option and stays;
// any other token not starting with "/" gets cwd + "/" in front. cwd is the
// current folder's bytes; empty asks the process.
std::wstring OwnCommandLine(int argc, const char* const* argv, const std::string& cwd = {});

}  // namespace app
