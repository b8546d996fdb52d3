// The volume bar's menu (presets, mute, the saved user volume, the compact
// bar) and the stop buttons' extras: the stop button's "Stop with
// fade-out" menu and the fade-stop button's right button.
#include <array>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/FadeController.h"
#include "commands/TransportModes.h"
#include "commands/UserVolume.h"
#include "controls/VolumeBar.h"
#include "mainwin/MainForm.h"
#include "mainwin/MainThreadCheck.h"
#include "platform/forms/VclUtils.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

namespace mainwin {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace audio;
using namespace commands;

namespace {

// Inserted at the top of the menu in this order, so 100% comes first and 10% last.
constexpr std::array<int, 12> kVolumePresets = {100, 90, 80, 75, 70, 60, 50, 40, 30, 25, 20, 10};
// A bar narrower than this is shown as compact in the menu's check mark.
constexpr int kCompactBarWidth = 200;

void SetCaptionIfEmpty(TMenuItem* item, const wchar_t* caption) {
  // A caption already set is kept; only an empty one gets this default.
  if (item && item->Caption().empty()) item->SetCaption(caption);
}

}  // namespace

void TfrmMain::InitVolumeMenus() {
  TMenuItem* root = pmVolume->Items();
  int place = 0;
  for (int percent : kVolumePresets) {
    auto* item = new TMenuItem(this);
    item->SetName(L"pmvPreset" + std::to_wstring(percent));
    item->SetCaption(std::to_wstring(percent) + L"%");
    // Tag carries the percent that pmvPresetClick reads back from the clicked item.
    item->Tag = percent;
    item->OnClick = [this](TObject* sender) { pmvPresetClick(sender); };
    // place++ puts each item after the previous one, so the separator lands at index 12, just
    // below the last preset.
    root->Insert(place++, item);
    pmvPresets.emplace_back(item);
  }
  auto* separator = new TMenuItem(this);
  separator->SetCaption(L"-");
  root->Insert(place, separator);
  SetCaptionIfEmpty(pmvMute, L"Mute");
  SetCaptionIfEmpty(pmvSaveUser, L"Save as user volume");
  SetCaptionIfEmpty(pmvCompactVolumeBar, L"Compact volume bar");
  pmvCompactVolumeBar->SetAutoCheck(true);
  // -1 is the "nothing saved" value, the same one LoadUserVolume returns.
  pmvRestoreUser->SetCaption(RestoreVolumeCaption(-1.0));
  pmVolume->OnPopup = [this](TObject* sender) { pmVolumePopup(sender); };
  // The bar's right button opens the menu below the bar, not at the pointer.
  pmVolume->SetAutoPopup(false);
  pmvMute->OnClick = [this](TObject* sender) { pmvMuteClick(sender); };
  pmvSaveUser->OnClick = [this](TObject* sender) { pmvSaveUserClick(sender); };
  pmvRestoreUser->OnClick = [this](TObject* sender) { pmvRestoreUserClick(sender); };

  // The stop button's menu is built here with its single fade-out item.
  pmStopButton = new TPopupMenu(this);
  pmStopButton->SetName(L"pmStopButton");
  pmsFadeOutStop = new TMenuItem(this);
  pmsFadeOutStop->SetName(L"pmsFadeOutStop");
  pmsFadeOutStop->SetCaption(L"Stop with fade-out");
  pmsFadeOutStop->OnClick = [this](TObject* sender) { actFadeOutStopExecute(sender); };
  pmStopButton->Items()->Add(pmsFadeOutStop);
  btnTransStop->SetPopupMenu(pmStopButton);
  btnTransFadeStop->OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift,
                                         int x, int y) {
    btnTransFadeStopMouseDown(sender, button, shift, x, y);
  };
}

// ---- The saved user volume -------------------------------------------------------

void TfrmMain::SaveUserVolume(double volume) {
  commands::SaveUserVolume(Database::Config(), volume);
}

double TfrmMain::LoadUserVolume() const {
  // A missing saved volume becomes -1.0, which callers reject with their >= 0.0 tests.
  return commands::LoadUserVolume(Database::Config()).value_or(-1.0);
}

void TfrmMain::SetVolumeSliding(double volume) {
  // The target volume is set without applying it; ApplyVolume then slides to it over
  // kVolumePresetSlideMs.
  player_->SetVolume(static_cast<float>(volume), false);
  player_->ApplyVolume(kVolumePresetSlideMs);
  if (volumeBar_) {
    volumeBar_->ShowValueText(kVolumeValueTextMs);
    pbVolumeBar->Invalidate();
  }
  playback_->Changed();
}

// ---- The menu --------------------------------------------------------------------

void TfrmMain::pmVolumePopup(TObject*) {
  mainwin::CheckMainThread("pmVolumePopup");
  pmvMute->SetChecked(player_->IsMuted());
  const double saved = LoadUserVolume();
  // Restore is disabled when nothing is saved, and its caption shows the saved value.
  pmvRestoreUser->SetEnabled(saved >= 0.0);
  pmvRestoreUser->SetCaption(RestoreVolumeCaption(saved));
  // The compact check follows the bar's current width rather than a stored setting.
  pmvCompactVolumeBar->SetChecked(pbVolumeBar->Width() < kCompactBarWidth);
}

void TfrmMain::pmvPresetClick(TObject* sender) {
  const auto* item = dynamic_cast<const TComponent*>(sender);
  // A sender that is not a component gives 0, which the range test rejects; 75 becomes a volume of
  // 0.75.
  const int percent = item ? item->Tag : 0;
  if (percent <= 0 || percent > 100) return;
  SetVolumeSliding(percent * 0.01);
}

void TfrmMain::pmvMuteClick(TObject*) { actTransMuteExecute(nullptr); }

void TfrmMain::pmvSaveUserClick(TObject*) { SaveUserVolume(player_->GetVolume()); }

void TfrmMain::pmvRestoreUserClick(TObject*) {
  const double saved = LoadUserVolume();
  if (saved >= 0.0) SetVolumeSliding(saved);
}

// ---- The bar ---------------------------------------------------------------------

void TfrmMain::pbVolumeBarMouseEnter(TObject*) {
  SetHoveredControl(pbVolumeBar->parentWidget());
  UpdateVolumeBarCursor();
}

void TfrmMain::pbVolumeBarMouseMove(TObject*, TShiftState, int, int) {
  SetHoveredControl(pbVolumeBar->parentWidget());
  UpdateVolumeBarCursor();
}

// A slide fade owns the volume while it runs: the bar shows no hand then.
void TfrmMain::UpdateVolumeBarCursor() {
  // Either fade direction counts as a running slide.
  const bool sliding = (CurrentStreamState() & (kStreamFadingOut | kStreamFadingIn)) != 0;
  pbVolumeBar->SetCursor(sliding ? crDefault : crHandPoint);
}

void TfrmMain::pbVolumeBarMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
  if (button != mbRight) return;
  // Clears the bar's pressed state and mouse capture before the menu opens, so the bar does not
  // keep dragging under the menu.
  if (volumeBar_) volumeBar_->SetDown(false);
  pbVolumeBar->releaseMouse();
  forms::PopupMenuBelow(pmVolume, pbVolumeBar, 0, 0);
}

// ---- Fade-stop ---------------------------------------------------------------------

void TfrmMain::actFadeOutStopExecute(TObject*) {
  RunTransportButton(int(TransportButton::kFadeStop));
}

void TfrmMain::btnTransFadeStopMouseDown(TObject*, TMouseButton button, TShiftState, int, int) {
  if (button != mbRight) return;
  const BassStream* stream = player_->GetCurrentStream();
  if (!stream || !stream->HasChannel()) return;
  const bool running = fades_->GetFadeState().IsRunning();
  // With a fade running, the fade is started with running true and the fade-in time; otherwise
  // with the fade-out time. Milliseconds become seconds, so 1500 ms passes 1.5.
  const int ms = running ? kFadeStopRightInMs : kFadeStopRightOutMs;
  StartFade(stream->GetChannel(), running, static_cast<float>(ms) / 1000.0f);
}

}  // namespace mainwin
