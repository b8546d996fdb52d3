// The main() of a test program that holds several test files of one folder.
//
//   <program> --source=test_x.cpp [gtest flags]
//
// runs only the tests written in test_x.cpp, so that each file stays one
// CTest test in a process of its own, as if it were its own program. An
// explicit --gtest_filter wins over --source (a death test's child process is
// started again with its own filter and the same arguments). Without
// --source the program runs every test it holds.

#include <cstdio>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

constexpr std::string_view kSourceFlag = "--source=";

std::string SourceArgument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kSourceFlag)) return std::string(arg.substr(kSourceFlag.size()));
  }
  return {};
}

// True when `file` (as the compiler named it) is the file `name` in some folder.
bool IsFile(std::string_view file, std::string_view name) {
  if (!file.ends_with(name)) return false;
  return file.size() == name.size() || file[file.size() - name.size() - 1] == '/';
}

// The gtest filter that selects every test written in `name`; empty when none is.
std::string FilterForSource(std::string_view name) {
  std::string filter;
  const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
  for (int s = 0; s < unit.total_test_suite_count(); ++s) {
    const testing::TestSuite& suite = *unit.GetTestSuite(s);
    for (int t = 0; t < suite.total_test_count(); ++t) {
      const testing::TestInfo& info = *suite.GetTestInfo(t);
      if (!IsFile(info.file(), name)) continue;
      if (!filter.empty()) filter += ':';
      filter += std::string(info.test_suite_name()) + "." + info.name();
    }
  }
  return filter;
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleMock(&argc, argv);
  const std::string source = SourceArgument(argc, argv);
  if (!source.empty() && GTEST_FLAG_GET(filter) == "*") {
    const std::string filter = FilterForSource(source);
    if (filter.empty()) {
      std::fprintf(stderr, "%s: no test is written in %s\n", argv[0], source.c_str());
      return 1;
    }
    GTEST_FLAG_SET(filter, filter);
  }
  return RUN_ALL_TESTS();
}
