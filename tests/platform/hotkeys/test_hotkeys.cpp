// Stored key codes as X keysyms, and the X11 backend on a private Xvfb
// typed on through XTest.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/hotkeys/VirtualKeys.h"
#include "platform/hotkeys/XcbHotkeyBackend.h"
#include "support/XvfbServer.h"

namespace {

using namespace hotkeys;
using namespace testsupport_x11;

TEST(VirtualKeys, TheTable) {
  struct {
    std::uint32_t vk;
    std::uint32_t keysym;
  } cases[] = {
      {'A', 0x61},        {'Z', 0x7a},        {'0', 0x30},        {'9', 0x39},
      {0x70, 0xffbe},     {0x78, 0xffc6},     {0x87, 0xffd5},  // F1, F9, F24
      {0x60, 0xffb0},     {0x69, 0xffb9},     {0x6A, 0xffaa},     {0x6B, 0xffab},
      {0x6C, 0xffac},     {0x6D, 0xffad},     {0x6E, 0xffae},     {0x6F, 0xffaf},
      {0x13, 0xff13},     {0x20, 0x20},       {0x25, 0xff51},     {0x26, 0xff52},
      {0x27, 0xff53},     {0x28, 0xff54},     {0x24, 0xff50},     {0x23, 0xff57},
      {0x21, 0xff55},     {0x22, 0xff56},     {0x2D, 0xff63},     {0x2E, 0xffff},
      {0xAD, 0x1008ff12}, {0xAE, 0x1008ff11}, {0xAF, 0x1008ff13}, {0xB0, 0x1008ff17},
      {0xB1, 0x1008ff16}, {0xB2, 0x1008ff15}, {0xB3, 0x1008ff14},
      // Unmapped: nothing to grab.
      {0, 0},             {0x40, 0},           {0x88, 0},          {0x5B, 0},
      {0xB4, 0},          {0x10, 0},          {0x1B, 0},          {0xFFFF, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.vk);
    EXPECT_EQ(KeysymForVirtualKey(c.vk), c.keysym);
  }
}

TEST(VirtualKeys, Modifiers) {
  std::uint16_t mask = 0;
  ASSERT_TRUE(XModifiersForHotkey(kModAlt | kModCtrl, mask));
  EXPECT_EQ(mask, XCB_MOD_MASK_1 | XCB_MOD_MASK_CONTROL);
  ASSERT_TRUE(XModifiersForHotkey(kModShift | kModWin, mask));
  EXPECT_EQ(mask, XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4);
  EXPECT_FALSE(XModifiersForHotkey(16, mask));
  EXPECT_FALSE(IsUsableHotkey(0x78, 0x4002));
  EXPECT_FALSE(IsUsableHotkey(0, kModCtrl));
  EXPECT_TRUE(IsUsableHotkey(0x78, kModCtrl | kModAlt));
}

class XcbBackend : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    ASSERT_TRUE(server_.Start(error)) << error;
    keyboard_ = std::make_unique<XTestKeyboard>(server_.Display());
    ASSERT_TRUE(keyboard_->Ok());
    keyboard_->MakePlainKey(kXkF9);
    backend_ = std::make_unique<XcbHotkeyBackend>(server_.Display());
    ASSERT_TRUE(backend_->Connected());
  }

  // Polls until id arrives or 10 s pass; also collects everything else.
  bool WaitForPress(int id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      std::vector<int> pressed;
      backend_->Poll(50, pressed);
      for (int p : pressed) {
        seen_.push_back(p);
        if (p == id) return true;
      }
    }
    return false;
  }

  XvfbServer server_;
  std::unique_ptr<XTestKeyboard> keyboard_;
  std::unique_ptr<XcbHotkeyBackend> backend_;
  std::vector<int> seen_;
};

constexpr std::uint32_t kVkF9 = 0x78;
constexpr std::uint32_t kCtrlAlt = kModCtrl | kModAlt;

TEST_F(XcbBackend, APressMatchesWhateverTheLockKeysShow) {
  ASSERT_TRUE(backend_->Register(0xC000, kVkF9, kCtrlAlt));
  ASSERT_TRUE(backend_->Register(0xC001, 'A', kModCtrl));
  keyboard_->Chord({kXkControlL, kXkAltL, kXkF9});
  EXPECT_TRUE(WaitForPress(0xC000));

  ASSERT_NE(backend_->NumLockMask(), 0);
  keyboard_->Chord({kXkNumLock});  // NumLock on
  keyboard_->Chord({kXkControlL, kXkAltL, kXkF9});
  EXPECT_TRUE(WaitForPress(0xC000));
  keyboard_->Chord({kXkControlL, kXkA});
  EXPECT_TRUE(WaitForPress(0xC001));
  EXPECT_EQ(seen_, (std::vector<int>{0xC000, 0xC000, 0xC001}));

  // Unregistered: the next press reaches nobody, the other key still works.
  backend_->Unregister(0xC000);
  keyboard_->Chord({kXkControlL, kXkAltL, kXkF9});
  keyboard_->Chord({kXkControlL, kXkA});
  EXPECT_TRUE(WaitForPress(0xC001));
  EXPECT_EQ(seen_, (std::vector<int>{0xC000, 0xC000, 0xC001, 0xC001}));
}

TEST_F(XcbBackend, RefusalsAndTheirUndo) {
  EXPECT_FALSE(backend_->Register(0xC000, 0x5B, kModCtrl));  // no equivalent key
  EXPECT_FALSE(backend_->Register(0xC000, kVkF9, 16));      // unknown modifier bits

  // Held by another client (only its NumLock variant): refused, and the
  // variants that were granted are given back.
  ASSERT_TRUE(keyboard_->GrabAsOtherClient(kXkF9, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 |
                                                      backend_->NumLockMask()));
  EXPECT_FALSE(backend_->Register(0xC000, kVkF9, kCtrlAlt));
  XTestKeyboard third(server_.Display());
  EXPECT_TRUE(third.GrabAsOtherClient(kXkF9, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1));
  third.UngrabAll();

  keyboard_->UngrabAll();
  ASSERT_TRUE(backend_->Register(0xC000, kVkF9, kCtrlAlt));
  // The same combination again in this process is refused, not doubled.
  EXPECT_FALSE(backend_->Register(0xC001, kVkF9, kCtrlAlt));
  // Re-registering the same id is fine.
  EXPECT_TRUE(backend_->Register(0xC000, kVkF9, kCtrlAlt));
  keyboard_->Chord({kXkControlL, kXkAltL, kXkF9});
  EXPECT_TRUE(WaitForPress(0xC000));
}

}  // namespace
