// The saved user volume in a real settings database.
#include <gtest/gtest.h>

#include "commands/TransportModes.h"
#include "commands/UserVolume.h"
#include "core/TextCodec.h"
#include "storage/ConfigStorage.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;
using namespace commands;

namespace {

// Each test gets a settings database in a fresh temp folder. The path is passed with a trailing
// slash. A failed open reports the storage's last error.
class UserVolumeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(config.Open(text::FileNameToWide(dir.path()) + L"/")) << config.GetLastError();
  }
  testsupport::TempDir dir;
  Database::ConfigStorage config;
};

// Saving 3.0 stores 1.0. Saving 0 removes the row outright: the load comes back empty, and a
// direct GetDouble returns its own default, -5.0.
TEST_F(UserVolumeTest, SavedRestoredAndDeletedAtZero) {
  EXPECT_FALSE(LoadUserVolume(config).has_value());
  EXPECT_EQ(RestoreVolumeCaption(LoadUserVolume(config).value_or(-1.0)), L"Restore (none)");

  ASSERT_TRUE(SaveUserVolume(config, 0.75));
  ASSERT_TRUE(LoadUserVolume(config).has_value());
  EXPECT_NEAR(*LoadUserVolume(config), 0.75, 1e-6);
  EXPECT_EQ(RestoreVolumeCaption(*LoadUserVolume(config)), L"Restore (75%)");

  ASSERT_TRUE(SaveUserVolume(config, 3.0));  // clamped
  EXPECT_NEAR(*LoadUserVolume(config), 1.0, 1e-6);

  ASSERT_TRUE(SaveUserVolume(config, 0.0));
  EXPECT_FALSE(LoadUserVolume(config).has_value());
  EXPECT_EQ(config.GetDouble(L"transport.user_volume", -5.0), -5.0);  // the row is gone
  EXPECT_EQ(RestoreVolumeCaption(LoadUserVolume(config).value_or(-1.0)), L"Restore (none)");
}

}  // namespace
