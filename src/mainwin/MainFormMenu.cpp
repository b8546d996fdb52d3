// The main menu behind the menu button: its check marks, the interface and
// window options, the waveform-cache commands and the web links.
#include <algorithm>

#include <QDesktopServices>
#include <QUrl>

#include "audio/BassStream.h"
#include "controls/FooterNotifier.h"
#include "controls/VolumeBar.h"
#include "core/SharedObjects.h"
#include "mainwin/MainForm.h"
#include "mainwin/MenuTexts.h"
#include "mainwin/WebLinks.h"
#include "platform/forms/Dialogs.h"
#include "storage/CacheStorages.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"

namespace mainwin {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace storage;
using namespace audio;
using namespace controls;

namespace keys = config_keys;

namespace {

// The group of the advance-order radio items.
constexpr int kAdvanceModeGroup = 1;

}  // namespace

// ---- Playback ---------------------------------------------------------------

// The radio group of the advance order; "Shuffle" only checks itself.
void TfrmMain::pmoTransAdvanceModeClick(TObject* sender) {
  // The cast gives null for a sender that is not a menu item, and all three branches then do
  // nothing. Sequential maps to advance mode 0 and Random to 1, the same numbers
  // CheckPlaybackMenuItems tests when it sets the marks.
  auto* item = dynamic_cast<TMenuItem*>(sender);
  if (item == pmoTamSequential.data())
    SetAdvanceMode(0);
  else if (item == pmoTamRandom.data())
    SetAdvanceMode(1);
  else if (item)
    item->SetChecked(true);
}

// Both items check themselves when clicked; the mode follows the mark.
void TfrmMain::pmoTsmAfterCurrentClick(TObject*) {
  // InitPlaybackMenuItems makes this item AutoCheck, so the mark has already flipped when the
  // handler runs. A checked mark sets stop mode 1 and a cleared one sets 0.
  SetStopMode(pmoTsmAfterCurrent->Checked() ? 1 : 0, false);
}
// Also AutoCheck, so the new mark is read. PlayFile applies the mode at each open through
// stream->SetLoop(PlayMode() == 1), so a change reaches the next file it opens.
void TfrmMain::pmoTpmLoopClick(TObject*) { SetPlayMode(pmoTpmLoop->Checked() ? 1 : 0); }

// Sets item properties only, so it does not depend on where the items sit. Sharing
// kAdvanceModeGroup makes the three advance items one radio group. The AutoCheck items flip their
// own mark on click, and the handlers above read that new mark.
void TfrmMain::InitPlaybackMenuItems() {
  for (TMenuItem* item : {pmoTamSequential.data(), pmoTamRandom.data(), pmoTamShuffle.data()}) {
    item->SetRadioItem(true);
    item->SetGroupIndex(kAdvanceModeGroup);
  }
  // The resume switch is read at the next start and stored with the settings.
  for (TMenuItem* item : {pmoTsmAfterCurrent.data(), pmoTpmLoop.data(), pmoTransStartupResume.data()})
    item->SetAutoCheck(true);
}

// Checks itself when clicked; the bar takes the width the mark names.
void TfrmMain::pmvCompactVolumeBarClick(TObject*) {
  SetVolumeBar(1, -1);
}

// Runs at every opening through pmMenuButtonPopup, so modes changed another way show correctly.
// Shuffle is never checked here. An advance mode other than 0 or 1 leaves both radio items
// unchecked.
void TfrmMain::CheckPlaybackMenuItems() {
  pmoTamSequential->SetChecked(AdvanceMode() == 0);
  pmoTamRandom->SetChecked(AdvanceMode() == 1);
  pmoTsmAfterCurrent->SetChecked(StopMode() == 1);
  pmoTpmLoop->SetChecked(PlayMode() == 1);
}

// ---- Structure --------------------------------------------------------------

namespace {

// The item is owned by `owner` and appended to the end of `root`, so submenus appear in the order
// they are added.
TMenuItem* AddSubmenu(TComponent* owner, TMenuItem* root, const wchar_t* caption) {
  auto* item = new TMenuItem(owner);
  item->SetCaption(caption);
  root->Add(item);
  return item;
}

// Moves the item to the end of `menu`; the caption is used when the item
// has none yet (the language may give its own later).
void MoveTo(TMenuItem* item, TMenuItem* menu, const wchar_t* caption = nullptr) {
  // An absent item is skipped, so a null item cannot stop the arrangement.
  if (!item) return;
  // The item first leaves whatever menu it was built into, then joins `menu` at its end.
  if (TMenuItem* parent = item->Parent()) parent->Remove(item);
  menu->Add(item);
  // A caption the item already has wins, for example one the language gave it. The fallback fills
  // only a blank caption.
  if (caption && item->Caption().empty()) item->SetCaption(caption);
}

}  // namespace

// The menu button's submenus, in their order; the items built flat by the
// component tree move into them.
void TfrmMain::ArrangeMainMenu(TMenuItem* root) {
  // The calls run in menu order: Playback, Visualization, Interface, Advanced, the sleep menu,
  // Preferences, a hidden submenu, then Help.
  TMenuItem* playback = AddSubmenu(this, root, L"&Playback");
  MoveTo(pmoTamSequential, playback, L"S&equential");
  MoveTo(pmoTamRandom, playback, L"&Random");
  MoveTo(pmoTamShuffle, playback, L"&Shuffle (coming in Beta)");
  // Disabled, so the last branch of pmoTransAdvanceModeClick is not reached from this item while
  // it stays so.
  pmoTamShuffle->SetEnabled(false);
  MoveTo(pmoTsmAfterCurrent, playback, L"St&op after current");
  MoveTo(pmoTpmLoop, playback, L"&Loop");
  MoveTo(pmoPlayAutoPlay, playback, L"Autostart playback");
  // Hidden but kept in the tree, so code that refers to it still finds it.
  pmoPlayAutoPlay->SetVisible(false);
  MoveTo(pmoTransStartupResume, playback, L"Resume playback on startup");
  // Runs after the moves, once per arrangement; it only sets the radio group and AutoCheck.
  InitPlaybackMenuItems();

  TMenuItem* viz = AddSubmenu(this, root, L"Visualization");
  MoveTo(pmoVizCycle, viz);
  MoveTo(pmoVizWaveform, viz);
  MoveTo(pmoVizAnalyzerLog, viz);
  MoveTo(pmoVizAnalyzerLin, viz);
  // MoveTo appends, so the two style submenus follow the four view items, and the items from the
  // loop below follow them.
  TMenuItem* waveformStyle = AddSubmenu(this, viz, L"Waveform style");
  for (TMenuItem* item : {pmoVizWfsClassic.data(), pmoVizWfsInterlace.data(), pmoVizWfsPlain.data(),
                          pmoVizWfsOutline.data()})
    MoveTo(item, waveformStyle);
  TMenuItem* analyzerStyle = AddSubmenu(this, viz, L"Analyzer style");
  MoveTo(pmoVizAnsSolid, analyzerStyle);
  MoveTo(pmoVizAnsOutline, analyzerStyle);
  for (TMenuItem* item : {pmoVizEvents.data(), pmoVizEventsModePitch.data(),
                          pmoVizNoShadePlayed.data(), pmoVizHideMouseCursor.data()})
    MoveTo(item, viz);

  TMenuItem* ui = AddSubmenu(this, root, L"&Interface");
  MoveTo(pmoInterfaceViz, ui, L"Show visualization");
  // Unlike its neighbours, the sidebar item is built new rather than moved. It lands between the
  // visualization and header items because Add appends.
  AddSidebarItem(ui);
  MoveTo(pmoInterfaceHeader, ui, L"Show header");
  MoveTo(pmoInterfaceInfoBar, ui, L"Show information bar");
  MoveTo(pmoInterfaceLevelMeter, ui, L"Show level meter");
  MoveTo(pmoInterfaceFooter, ui, L"Show footer");
  MoveTo(pmoInterfaceTime, ui, L"Show time");
  MoveTo(pmoInterfaceFocusIndicators, ui, L"Show focus indicators");
  MoveTo(pmoWindowRememberPosition, ui, L"Remember window position");
  MoveTo(pmoWindowStayOnTop, ui, L"Stay on top");
  MoveTo(pmoWindowMinimizeToTray, ui, L"Always minimize to tray");
  MoveTo(pmoInterfaceShowSplash, ui, L"Show splash screen");

  TMenuItem* advanced = AddSubmenu(this, root, L"&Advanced");
  MoveTo(pmoAppAccuratePrescans, advanced, L"Use accurate pre-scans (slower)");
  MoveTo(pmoAppAllowMultipleInstances, advanced, L"Allow multiple instances");
  MoveTo(pmoAppExploreDataFolder, advanced, L"Open data folder");
  // No fallback caption: InitCacheMenuItem gives the item its caption. If that call has not yet
  // created it, the null check in MoveTo skips it.
  MoveTo(pmoAppClearWaveformCache, advanced);
  MoveTo(pmoAppDisableWaveformCache, advanced, L"Disable waveform cache");

  MoveTo(pmoSleepMenu, root);
  MoveTo(pmoPreferences, root, L"&Preferences...    ");
  // Hidden, although ShowMenuShortCuts still gives it a Ctrl+P key text.
  pmoPreferences->SetVisible(false);

  // Items without a place in this system's menu.
  TMenuItem* experimental = AddSubmenu(this, root, L"E&XPERIMENTAL");
  // The hidden submenu keeps these items alive and reachable. RequestPeakScan, for one, still
  // reads the mark of pmOptRMSMode from here.
  experimental->SetVisible(false);
  for (TMenuItem* item :
       {MenuItem16.data(), MenuItem18.data(), MenuItem28.data(), MenuItem25.data(),
        MenuItem26.data(), pmoVizWfsSolid.data(), pmoVizWfsSolidLevels.data(),
        pmoVizSolidWaveformBg.data(), pmoVizSolidAnalyzerBg.data(), pmOptRMSMode.data(),
        pmOptLeveler.data(), pmOptReverb.data(), pmOptSurroundMode1.data(),
        pmOptToggleBorderless.data(), pmoSoundfont.data(), pmoDebugResizeVisualization.data()})
    MoveTo(item, experimental);

  TMenuItem* help = AddSubmenu(this, root, L"&Help");
  MoveTo(pmoHelpShortcuts, help, L"Keyboard &Shortcuts in Quorvel");
  MoveTo(pmoHelpWhatsNew, help, L"&What's New in Quorvel");
  MoveTo(pmoHelpWeb, help, L"Quorvel Web");
  MoveTo(pmoHelpFacebook, help, L"Quorvel on Facebook");
  MoveTo(pmoHelpTwitter, help, L"Quorvel on Twitter");
  MoveTo(pmoHelpUpdateCheck, help);
  MoveTo(pmoHelpAbout, help);
  // Moved first and then hidden, so they keep their place in Help if they are shown later.
  pmoHelpUpdateCheck->SetVisible(false);
  pmoHelpAbout->SetVisible(false);
  // Connected to nothing that remains.
  for (TMenuItem* item : {pmoDismiss.data(), N113.data()}) MoveTo(item, experimental);
  // Runs last, after every keyed item has its place. Items that are absent are skipped there.
  ShowMenuShortCuts();
}

// "Show sidebar" runs the action, which toggles the left panel; the
// action's update checks both while the panel shows. The item is not linked
// to the action, so its F4 stays a text: the key table owns F4.
void TfrmMain::AddSidebarItem(TMenuItem* menu) {
  // A caption already set, for example by the language, is kept. The item below copies the text as
  // it stands at this moment.
  if (actViewToggleLeftPanel->Caption().empty()) actViewToggleLeftPanel->SetCaption(L"Show sidebar");
  // A QPointer, so the OnUpdate lambda's copy becomes null once the item is destroyed; the `if
  // (item)` below relies on that.
  QPointer<TMenuItem> item = new TMenuItem(this);
  item->SetCaption(actViewToggleLeftPanel->Caption());
  item->SetShortCut(ShortCut(Qt::Key_F4, TShiftState()));
  item->OnClick = [this](TObject*) { actViewToggleLeftPanel->Execute(); };
  // Replaces any earlier OnUpdate handler of the action. A missing panLeft counts as hidden, which
  // leaves both marks clear.
  actViewToggleLeftPanel->OnUpdate = [this, item](TObject*) {
    const bool shown = panLeft && panLeft->Visible();
    actViewToggleLeftPanel->SetChecked(shown);
    if (item) item->SetChecked(shown);
  };
  menu->Add(item);
}

// The keys the menu shows beside its items. They are texts only: the menu
// belongs to no control that takes the focus, so the key table (or
// nothing) acts on them.
void TfrmMain::ShowMenuShortCuts() {
  // An empty shift state means the bare key. For example, F12 with `none` shows as F12, and Key_H
  // with `ctrlAlt` shows as Ctrl+Alt+H.
  const TShiftState none;
  const TShiftState ctrlAlt = TShiftState(ssCtrl) | ssAlt;
  const std::pair<TMenuItem*, TShortCut> keys[] = {
      {pmoVizCycle, ShortCut(Qt::Key_F12, none)},
      {pmoInterfaceViz, ShortCut(Qt::Key_F12, TShiftState(ssCtrl))},
      {pmoInterfaceHeader, ShortCut(Qt::Key_H, ctrlAlt)},
      {pmoInterfaceInfoBar, ShortCut(Qt::Key_I, ctrlAlt)},
      {pmoInterfaceLevelMeter, ShortCut(Qt::Key_L, ctrlAlt)},
      {pmoInterfaceFooter, ShortCut(Qt::Key_F, ctrlAlt)},
      {pmoPreferences, ShortCut(Qt::Key_P, TShiftState(ssCtrl))},
  };
  for (const auto& [item, key] : keys)
    if (item) item->SetShortCut(key);
}

// ---- Opening ----------------------------------------------------------------

void TfrmMain::btnMenuClick(TObject*) {
  // A false flag marks the click that closed the open menu. Setting it back to true lets the next
  // click open the menu again, and SetDown(false) releases the button.
  if (!menuButtonPopup_) {
    // This click closed the open menu: it does not open it again.
    menuButtonPopup_ = true;
    btnMenu->SetDown(false);
    return;
  }
  // The client point (0, Height) is the button's bottom-left corner. For a 24-pixel-high button
  // that is (0, 24), mapped to screen coordinates, so the menu drops down just below the button.
  const TPoint at = btnMenu->ClientToScreen(TPoint(0, btnMenu->Height()));
  pmMenuButton->Popup(at.X, at.Y);
}

// Rebuilds every mark from live state as the menu opens. The splash and multiple-instance marks
// are read from the settings, which their click handlers write.
void TfrmMain::pmMenuButtonPopup(TObject*) {
  CheckSleepMenuItems();
  CheckPlaybackMenuItems();
  pmoAppAllowMultipleInstances->SetChecked(Database::Config().Get(keys::kAllowMultipleInstances));
  CheckInterfaceMenuItems();
  pmoInterfaceShowSplash->SetChecked(Database::Config().Get(keys::kShowSplash));
  pmoWindowStayOnTop->SetChecked(FormStyle() == fsStayOnTop);
  // Inverted, because the item means "disable": it is checked while the peak-cache event is not
  // set.
  pmoAppDisableWaveformCache->SetChecked(!GetGlobalEvent(kEventPeakCacheOn).IsSet());
  pmoAppAccuratePrescans->SetChecked(GetGlobalEvent(kEventAccuratePrescans).IsSet());
  CheckVizMenuItems();
}

void TfrmMain::CheckSleepMenuItems() {
  // The abort item shows only while the sleep timer runs.
  pmoSleepAbort->SetVisible(sleepTimer_.Active());
  if (pmoSleepRemaining) pmoSleepRemaining->SetEnabled((CurrentStreamState() & kStreamPlaying) != 0);
  // Item i stands for method i + 1. Method 3 checks item 2 only, and a method of 0 or above 7
  // checks none.
  for (int i = 0; i < 7; ++i)
    if (pmoSleepMethodItems[i])
      pmoSleepMethodItems[i]->SetChecked(static_cast<uint32_t>(i + 1) == sleepTimerMethod_);
  const std::wstring caption =
      mainwin::SleepMethodMenuCaption(static_cast<int32_t>(sleepTimerMethod_));
  // An empty caption keeps the submenu's current caption.
  if (pmoSleepMethodMenu && !caption.empty()) pmoSleepMethodMenu->SetCaption(caption);
}

void TfrmMain::CheckInterfaceMenuItems() {
  pmoInterfaceHeader->SetChecked(panHeader->Visible());
  pmoInterfaceFooter->SetChecked(panFooter->Visible());
  pmoInterfaceInfoBar->SetChecked(panInfoBar->Visible());
  pmoInterfaceViz->SetChecked(panViz->Visible());
  pmoInterfaceTime->SetChecked(timeDisplay_ && timeDisplay_->Visible());
  pmoInterfaceFocusIndicators->SetChecked(shpFocusMiddle->Visible());
  // The level meter counts as shown only while the visualization panel is visible too.
  pmoInterfaceLevelMeter->SetChecked(IsLevelMeterVisible() && panViz->Visible());
}

// ---- Interface and window ---------------------------------------------------

void TfrmMain::pmoInterfaceHeaderClick(TObject*) { SetHeaderVisible(-1, true); }
// These handlers leave the marks alone; the next opening recomputes them from the panels'
// visibility.
void TfrmMain::pmoInterfaceInfoBarClick(TObject*) { SetInfoBarVisible(-1, true); }
void TfrmMain::pmoInterfaceVizClick(TObject*) { SetVizVisible(-1, true); }
void TfrmMain::pmoInterfaceLevelMeterClick(TObject*) { SetLevelMeterVisible(-1, true); }
void TfrmMain::pmoInterfaceTimeClick(TObject*) { SetTimeVisible(-1); }
void TfrmMain::pmoInterfaceFooterClick(TObject*) { SetFooterVisible(-1); }
void TfrmMain::pmoInterfaceFocusIndicatorsClick(TObject*) { SetFocusIndicatorsVisible(-1); }

// Both act at the next start; the check mark follows at the next opening.
void TfrmMain::pmoInterfaceShowSplashClick(TObject*) {
  // This item is not AutoCheck, so at the click the mark still shows the stored value, and storing
  // its negation flips the setting. For example, a checked mark writes false.
  Database::Config().SetBool(keys::kShowSplash.name, !pmoInterfaceShowSplash->Checked());
}

void TfrmMain::pmoAppAllowMultipleInstancesClick(TObject*) {
  Database::Config().SetBool(keys::kAllowMultipleInstances.name,
                             !pmoAppAllowMultipleInstances->Checked());
}

void TfrmMain::pmoWindowStayOnTopClick(TObject*) {
  // Only fsNormal becomes fsStayOnTop; any other style becomes fsNormal. The stored value is taken
  // from the style after the change.
  SetFormStyle(FormStyle() == fsNormal ? fsStayOnTop : fsNormal);
  Database::Config().SetBool(keys::kStayOnTop.name, FormStyle() == fsStayOnTop);
}

void TfrmMain::pmoWindowMinimizeToTrayClick(TObject*) {
  // The mark is flipped by hand here and is not refreshed in pmMenuButtonPopup, so the mark itself
  // is what gets stored.
  pmoWindowMinimizeToTray->SetChecked(!pmoWindowMinimizeToTray->Checked());
  Database::Config().SetBool(keys::kMinimizeToTray.name, pmoWindowMinimizeToTray->Checked());
}

void TfrmMain::pmOptToggleBorderlessClick(TObject*) {
  // Only bsNone becomes bsSizeable; every other border style becomes bsNone.
  SetBorderStyle(BorderStyle() == bsNone ? bsSizeable : bsNone);
}

void TfrmMain::pmoAppAccuratePrescansClick(TObject*) {
  // InitCacheMenuItem makes this item AutoCheck, so the mark already holds the new choice.
  SetAccuratePrescans(pmoAppAccuratePrescans->Checked());
}

// ---- Waveform cache ---------------------------------------------------------

// Both cache items check themselves when clicked (AutoCheck).
void TfrmMain::pmoAppDisableWaveformCacheClick(TObject*) {
  // The mark has already flipped. A checked mark means disabled, so the peak cache is turned off,
  // and the notification uses the error colours.
  const bool disabled = pmoAppDisableWaveformCache->Checked();
  SetUsePeakCache(!disabled);
  if (disabled)
    ShowNotification(kNotifyErrorColours, L"Waveform cache is now disabled.", 0);
  else
    ShowNotification(kNotifySuccessColours, L"Waveform cache is now enabled.", 0);
}

// Must run while the disable item is still in `root`. If it is not there, IndexOf gives -1 and the
// new item goes to the end of `root` instead.
void TfrmMain::InitCacheMenuItem(TMenuItem* root) {
  pmoAppDisableWaveformCache->SetAutoCheck(true);
  pmoAppAccuratePrescans->SetAutoCheck(true);
  // Owned by the form and given a name, so lookups by name find it.
  pmoAppClearWaveformCache = new TMenuItem(this);
  pmoAppClearWaveformCache->SetName(L"pmoAppClearWaveformCache");
  pmoAppClearWaveformCache->SetCaption(L"Clear waveform cache...");
  pmoAppClearWaveformCache->OnClick = [this](TObject*) { actAppClearWaveformCache->Execute(); };
  const int place = root->IndexOf(pmoAppDisableWaveformCache);
  // Inserting at the disable item's index pushes that item down by one. For example, index 5 puts
  // Clear at 5 and Disable at 6, so ArrangeMainMenu's moves keep that order.
  root->Insert(place >= 0 ? place : root->Count(), pmoAppClearWaveformCache);
}

void TfrmMain::ClearWaveformCache() {
  Database::WaveformStorage& cache = Database::Waveform();
  // Page size times page count, with each clamped at zero so a negative value gives 0. The product
  // is taken in 64 bits; for example, 4096 × 2500 gives 10,240,000 bytes.
  const std::uint64_t bytes = static_cast<std::uint64_t>(std::max(0, cache.GetPageSize())) *
                              static_cast<std::uint64_t>(std::max<std::int64_t>(0, cache.GetPageCount()));
  // Any answer other than Yes, closing the box included, leaves the cache untouched.
  if (forms::MessageBox(mainwin::ClearCacheQuestion(bytes), L"Clear cache",
                        MB_YESNO | MB_ICONWARNING) != IDYES)
    return;
  // A failed drop must not be reported as done.
  if (!cache.Clear()) {
    ShowNotification(kNotifyError, L"Waveform cache could not be cleared.", 0);
    return;
  }
  // Reached only after a successful Clear.
  cache.Vacuum();
  ShowNotification(kNotifySuccess, L"Waveform cache was cleared.", 0);
}

// ---- Links ------------------------------------------------------------------

bool TfrmMain::OpenWebLink(const std::wstring& caption, const std::wstring& address,
                           LinkConfirmation confirmation) {
  // With Skip, the short-circuit shows no dialog. The result is false only when the user was asked
  // and declined.
  if (confirmation == LinkConfirmation::Ask &&
      forms::MessageBox(mainwin::LinkConfirmationText(address), caption,
                        MB_YESNO | MB_ICONQUESTION) != IDYES)
    return false;
  // A browser that cannot be started is not reported.
  QDesktopServices::openUrl(QUrl(QString::fromStdWString(address)));
  return true;
}

void TfrmMain::OpenDonatePage() {
  // Opens without asking, unlike the Help links below.
  OpenWebLink(L"Donate", mainwin::links::Donate(), LinkConfirmation::Skip);
}

void TfrmMain::pmoHelpShortcutsClick(TObject*) {
  // The caption becomes the confirmation dialog's title.
  OpenWebLink(L"Keyboard Shortcuts", mainwin::links::Shortcuts(), LinkConfirmation::Ask);
}
void TfrmMain::pmoHelpWhatsNewClick(TObject*) {
  OpenWebLink(L"What's New", mainwin::links::WhatsNew(), LinkConfirmation::Ask);
}
void TfrmMain::pmoHelpWebClick(TObject*) {
  OpenWebLink(L"Quorvel Web", mainwin::links::Home(), LinkConfirmation::Ask);
}
void TfrmMain::pmoHelpFacebookClick(TObject*) {
  OpenWebLink(L"Quorvel on Facebook", mainwin::links::Facebook(), LinkConfirmation::Ask);
}
void TfrmMain::pmoHelpTwitterClick(TObject*) {
  OpenWebLink(L"Quorvel on Twitter", mainwin::links::Twitter(), LinkConfirmation::Ask);
}

}  // namespace mainwin
