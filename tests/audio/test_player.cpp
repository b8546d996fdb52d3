/*
 * Tests BassPlayer on its own and through the PlayerTest fixture. The volume tests show that the
 * output volume is the volume squared times the dim gain, with every setter clamping its input and
 * ignoring NaN. The setup tests check the four-entry driver table, the current (0) and next (1)
 * stream slots, and how Init treats channel counts and a reinit while playing. ApplyVolume is
 * checked by advancing output frame by frame. Plugin loading runs only when a plugin build
 * directory is defined.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "PlayerTestSupport.h"

using namespace audio;

using namespace playertest;

namespace {

TEST(PlayerVolume, MuteDimAndOutputVolume) {
  BassPlayer player;
  // Output volume is the volume squared: 0.75 * 0.75 = 0.5625.
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.75f);
  EXPECT_FLOAT_EQ(player.GetOutputVolume(), 0.5625f);

  // A volume this close to zero counts as muted and gives an output of exactly 0.
  player.SetVolume(0.0000005f, false);
  EXPECT_TRUE(player.IsMuted());
  EXPECT_FLOAT_EQ(player.GetOutputVolume(), 0.0f);
  player.SetVolume(0.01f, false);
  EXPECT_FALSE(player.IsMuted());

  player.SetVolume(0.5f, false);
  player.SetDimDecibels(-20.0f);
  EXPECT_TRUE(player.IsDimmed());
  // -20 dB gives a gain of 0.1, so 0.5 * 0.5 * 0.1 = 0.025.
  EXPECT_NEAR(player.GetOutputVolume(), 0.025f, 1e-6);
  player.SetDimDecibels(-200.0f);
  // Dimming has a floor of -150 dB.
  EXPECT_FLOAT_EQ(player.GetDimDecibels(), -150.0f);
  player.SetDimDecibels(6.0f);
  // A positive dim is capped at unity gain and no longer counts as dimmed.
  EXPECT_FLOAT_EQ(player.GetDimGain(), 1.0f);
  EXPECT_FALSE(player.IsDimmed());

  // Relative sets add to the volume and clamp it: 0.5 + 0.4 = 0.9, then 1.3 clamps to 1.0, and -3
  // clamps to 0, which mutes.
  player.SetVolume(0.4f, true);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.9f);
  player.SetVolume(0.4f, true);
  EXPECT_FLOAT_EQ(player.GetVolume(), 1.0f);
  player.SetVolume(-3.0f, true);
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.0f);
  EXPECT_TRUE(player.IsMuted());

  // A NaN would survive the clamps and make every later volume set fail.
  player.SetVolume(0.5f, false);
  player.SetDimDecibels(-6.0f);
  const float before = player.GetOutputVolume();
  player.SetVolume(std::nanf(""), false);
  player.SetVolume(std::nanf(""), true);
  player.SetDimDecibels(std::nanf(""));
  player.SetMuteVolume(std::nanf(""));
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.5f);
  EXPECT_FLOAT_EQ(player.GetOutputVolume(), before);
  EXPECT_FLOAT_EQ(player.GetMuteVolume(), 0.75f);
}

TEST(PlayerVolume, MuteTogglesAndRestores) {
  BassPlayer player;
  // -1 toggles mute. The return value is true only when the state changes, so a second SetMuted(1)
  // returns false.
  EXPECT_TRUE(player.SetMuted(-1));
  EXPECT_TRUE(player.SetMuted(-1));
  EXPECT_FALSE(player.IsMuted());
  EXPECT_TRUE(player.SetMuted(1));
  EXPECT_FALSE(player.SetMuted(1));
  EXPECT_TRUE(player.SetMuted(0));

  player.SetVolume(0.6f, false);
  player.RememberMuteVolume();
  player.SetVolume(0.1f, false);
  player.RestoreMuteVolume();
  EXPECT_FLOAT_EQ(player.GetVolume(), 0.6f);
  player.SetMuteVolume(4.0f);
  // The remembered mute volume is clamped to 1.0 like the volume itself.
  EXPECT_FLOAT_EQ(player.GetMuteVolume(), 1.0f);
}

TEST(PlayerSetup, DriverTableAndSlots) {
  BassPlayer player;
  const auto& drivers = player.GetDrivers();
  ASSERT_EQ(drivers.size(), 4u);
  EXPECT_EQ(drivers.at(kDriverNoSound).name, L"No sound");
  EXPECT_EQ(drivers.at(kDriverMme).name, L"MME/DirectX");
  EXPECT_EQ(drivers.at(kDriverAsio).name, L"ASIO");
  EXPECT_EQ(drivers.at(kDriverWasapi).name, L"WASAPI");
  // Slot 0 is the current stream and slot 1 the next one. With both idle, Pause has nothing to act
  // on.
  EXPECT_EQ(player.GetCurrentStream(), player.GetStream(0));
  EXPECT_EQ(player.GetNextStream(), player.GetStream(1));
  EXPECT_EQ(player.GetCurrentStream()->GetState(), kStreamIdle);
  EXPECT_FALSE(player.Pause());
}

class PlayerInitTest : public PlayerTest {};

TEST_F(PlayerInitTest, ChannelCountIsClampedAndMixerModeRefused) {
  // The call with the last flag set is refused, yet the player stays initialised at 44100 Hz, not
  // the 22050 asked for.
  EXPECT_FALSE(player->Init(-1, 22050, 2, true));
  EXPECT_TRUE(player->IsInitialised());
  EXPECT_EQ(player->GetOutputRate(), 44100);

  ASSERT_TRUE(player->Init(-1, 44100, 0, false));
  // The channel count is clamped to the range 1 to 128.
  EXPECT_EQ(player->GetOutputChannels(), 1);
  EXPECT_TRUE(player->HasFloatOutput());
  ASSERT_TRUE(player->Init(-1, 44100, 500, false));
  EXPECT_EQ(player->GetOutputChannels(), 128);
}

TEST_F(PlayerInitTest, ReinitReopensAPlayingStreamAtItsPosition) {
  ASSERT_TRUE(Current().OpenFile(WriteWav("a.wav", 4.0), false));
  ASSERT_TRUE(Current().Play(false));
  Advance(1.0);
  const audiolib::Handle before = Current().GetChannel();

  ASSERT_TRUE(player->Init(-1, 44100, 2, false));
  EXPECT_NE(Current().GetChannel(), before);
  EXPECT_TRUE(Current().IsPlaying());
  double ratio = 0;
  ASSERT_TRUE(Current().GetPositionRatio(ratio));
  // One second into a 4 s file is a ratio of 0.25. The tolerance allows for the reopen.
  EXPECT_NEAR(ratio, 0.25, 0.02);
  // The idle slot stays closed.
  EXPECT_FALSE(player->GetNextStream()->HasChannel());
}

TEST_F(PlayerInitTest, ApplyVolumeSlidesAndSetsOpenChannels) {
  ASSERT_TRUE(Current().OpenFile(WriteWav("a.wav", 2.0), false));
  ASSERT_TRUE(Current().Play(false));
  const audiolib::Handle ch = Current().GetChannel();
  ASSERT_TRUE(audiolib::ChannelSetAttribute(ch, audiolib::kAttribVol, 0.0f));

  // 200 ms at 44.1 kHz is 8,820 frames.
  ASSERT_TRUE(player->ApplyVolume(200));
  // 20 frames short of the 8,820, so the slide has not yet reached its target.
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(8800));
  float v = 0;
  ASSERT_TRUE(audiolib::ChannelGetAttribute(ch, audiolib::kAttribVol, &v));
  EXPECT_LT(v, player->GetOutputVolume());
  EXPECT_TRUE(audiolib::ChannelIsSliding(ch, audiolib::kAttribVol));
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(20));
  ASSERT_TRUE(audiolib::ChannelGetAttribute(ch, audiolib::kAttribVol, &v));
  EXPECT_FLOAT_EQ(v, player->GetOutputVolume());
  EXPECT_FALSE(audiolib::ChannelIsSliding(ch, audiolib::kAttribVol));

  // Without a time a running slide is replaced at once, not left to finish.
  ASSERT_TRUE(player->ApplyVolume(5000));
  // 100 ms into a 5 s slide. The ApplyVolume(0) below sets 0.5 squared = 0.25 at once.
  ASSERT_TRUE(audiolib::testing::AdvanceOutput(4410));
  player->SetVolume(0.5f, false);
  ASSERT_TRUE(player->ApplyVolume(0));
  ASSERT_TRUE(audiolib::ChannelGetAttribute(ch, audiolib::kAttribVol, &v));
  EXPECT_FLOAT_EQ(v, 0.25f);
  EXPECT_FALSE(audiolib::ChannelIsSliding(ch, audiolib::kAttribVol));
}

TEST_F(PlayerInitTest, ApplyVolumeStopsAtAFailedSlot) {
  BassStream& first = *player->GetStream(0);
  BassStream& second = *player->GetStream(1);
  ASSERT_TRUE(first.OpenFile(WriteWav("a.wav", 1.0), false));
  ASSERT_TRUE(second.OpenFile(WriteWav("b.wav", 1.0), false));
  ASSERT_TRUE(audiolib::ChannelSetAttribute(second.GetChannel(), audiolib::kAttribVol, 0.3f));
  // Slot 0 still holds its handle, but the engine no longer knows it.
  ASSERT_TRUE(audiolib::StreamFree(first.GetChannel()));

  // The freed slot 0 fails first, and slot 1 keeps its 0.3, so the later slot is never touched.
  EXPECT_FALSE(player->ApplyVolume(0));
  float v = 0;
  ASSERT_TRUE(audiolib::ChannelGetAttribute(second.GetChannel(), audiolib::kAttribVol, &v));
  EXPECT_FLOAT_EQ(v, 0.3f);
}

#ifdef QV_PLUGIN_BUILD_DIR
TEST(PlayerPlugins, LoadsFromPluginsFolderThenBesideAndSkipsBrokenOnes) {
  namespace fs = std::filesystem;
  const fs::path built(QV_PLUGIN_BUILD_DIR);
  ASSERT_TRUE(fs::exists(built / "bass_flac.so")) << built;
  testsupport::TempDir base;
  const fs::path root(base.path());
  fs::create_directories(root / "plugins");
  // The working flac plugin sits in plugins/, and a non-shared-object file with the same name sits
  // beside it. Only the plugins/ copy may load.
  fs::copy_file(built / "bass_flac.so", root / "plugins" / "bass_flac.so");
  // The plugins folder wins over a file of the same name beside it.
  base.Write("bass_flac.so", "not a shared object");
  fs::copy_file(built / "bass_aac.so", root / "bass_aac.so");
  // A file that is not a shared object is skipped, so only flac and aac count toward the 2.
  base.Write("plugins/bass_wv.so", std::string(4096, '\x7f'));

  BassPlayer player;
  EXPECT_EQ(player.LoadPlugins(W(base.path())), 2);
  const BassPluginMap& plugins = player.GetPlugins();
  ASSERT_EQ(plugins.size(), 2u);
  ASSERT_TRUE(plugins.count(kPluginFlac));
  ASSERT_TRUE(plugins.count(kPluginAac));
  const BassCTypeMap& types = player.GetChannelTypes();
  // One plugin can serve several channel types: flac and Ogg FLAC both map to the flac plugin.
  EXPECT_EQ(types.at(audiolib::kTypeFlac), plugins.at(kPluginFlac));
  EXPECT_EQ(types.at(audiolib::kTypeOggFlac), plugins.at(kPluginFlac));
  EXPECT_EQ(types.at(audiolib::kTypeAac), plugins.at(kPluginAac));

  // A name with a "/" is a path of its own.
  EXPECT_TRUE(player.LoadPlugin(kPluginTta, W((built / "bass_tta.so").string()), L"/nowhere"));
  EXPECT_FALSE(player.LoadPlugin(kPluginApe, L"bass_ape", W(base.path())));

  player.FreePlugins();
  // FreePlugins empties both the plugin map and the channel-type map.
  EXPECT_TRUE(player.GetPlugins().empty());
  EXPECT_TRUE(player.GetChannelTypes().empty());
}
#endif

}  // namespace
