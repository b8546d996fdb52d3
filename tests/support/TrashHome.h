#pragma once
// A private home for the whole test program: HOME and XDG_DATA_HOME point
// into a temporary folder before the first Qt call, so the trash that tests
// recycle into is never the user's. Include once per test program; the
// folder is TrashHomeFolder() while the tests run.

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "support/QtTestApp.h"
#include "support/TestSupport.h"

namespace testsupport {

inline TempDir*& TrashHomeSlot() {
  static TempDir* home = nullptr;
  return home;
}
inline TempDir& TrashHomeFolder() { return *TrashHomeSlot(); }

class TrashHome : public ::testing::Environment {
 public:
  void SetUp() override {
    TrashHomeSlot() = new TempDir;
    std::filesystem::create_directories(TrashHomeFolder().File(".local/share"));
    ::setenv("HOME", TrashHomeFolder().path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", TrashHomeFolder().File(".local/share").c_str(), 1);
    testsupport_qt::EnsureApp();
  }
  void TearDown() override {
    delete TrashHomeSlot();
    TrashHomeSlot() = nullptr;
  }
};

inline const auto* const kTrashHome = ::testing::AddGlobalTestEnvironment(new TrashHome);

}  // namespace testsupport
