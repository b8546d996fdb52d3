// The sleep timer: its menu, the countdown panel in the footer and the
// methods it carries out at its deadline (power requests go through the
// process-wide desktop::PowerActions).
#include <algorithm>
#include <iterator>

#include <QFontMetrics>

#include "app/AppInfo.h"
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "controls/FooterNotifier.h"
#include "core/ActionIds.h"
#include "mainwin/MainForm.h"
#include "mainwin/MainThreadCheck.h"
#include "platform/desktop/PowerActions.h"
#include "platform/forms/Dialogs.h"

namespace mainwin {

using namespace core;
using namespace forms;
using namespace audio;
using namespace app;
using namespace controls;

namespace {

// Passed as the notification's duration, so the error stays in the footer until another text
// replaces it.
constexpr int kShownUntilReplaced = -1;
constexpr int kActionStop = kActStop;
// Extra width added to each measured label text, both for the status text and for "Abort".
constexpr int kAbortExtraWidth = 10;
// StartSleepTimer compares the footer with this text, under the error prefix, to clear a failure
// left by the previous timer.
constexpr const wchar_t* kSleepMethodError =
    L"There was a problem entering the sleep mode you selected.";

// Each entry becomes a menu item whose Tag holds the minutes. SleepPresetClick multiplies by 60,
// so 45 starts a 2700-second timer.
constexpr int kPresetMinutes[] = {10, 15, 30, 45, 60, 75, 90, 105, 120, 150, 180, 210, 240, 300, 360};

// Entry i belongs to the method item with Tag i + 1, and actSleepMethodExecute indexes it with
// method - 1.
constexpr const wchar_t* kMethodCaptions[] = {
    L"St&op playing",      L"E&xit Quorvel",   L"&Suspend",          L"&Hibernate",
    L"&Power off computer", L"Lo&g off user",   L"&Lock workstation",
};
// The submenu's own caption shows the short form of the selected method.
constexpr const wchar_t* kMethodMenuCaptions[] = {
    L"Stop ...", L"Exit ...", L"Suspend ...", L"Hibernate ...",
    L"Power off ...", L"Log off ...", L"Lock ...",
};

// Returns the Tag of a TComponent sender, and 0 for a null or any other sender.
int ComponentTag(TObject* sender) {
  const auto* component = dynamic_cast<const TComponent*>(sender);
  return component ? component->Tag : 0;
}

}  // namespace

// ---- Menu -------------------------------------------------------------------

void TfrmMain::InitSleepMenu(TMenuItem* root) {
  // Creates an item owned by the form, keeps it in the given guarded slot, names and captions it,
  // appends it to the parent and returns the raw pointer.
  auto add = [this](QPointer<TMenuItem>& slot, TMenuItem* parent, const wchar_t* caption,
                    const std::wstring& name = {}) {
    slot = new TMenuItem(this);
    slot->SetName(name);
    slot->SetCaption(caption);
    parent->Add(slot);
    return slot.data();
  };
  // The submenu takes the Abort item's place; Abort moves into it.
  const int place = pmoSleepAbort ? root->IndexOf(pmoSleepAbort) : -1;
  // The submenu is first appended at the end. If Abort exists, the submenu and Abort are removed,
  // and the submenu goes to Abort's old index: with Abort at 3, the submenu lands at 3.
  TMenuItem* menu = add(pmoSleepMenu, root, L"&Sleep Timer", L"pmoSleepMenu");
  if (place >= 0) {
    root->Remove(menu);
    root->Remove(pmoSleepAbort);
    root->Insert(place, menu);
  }
  for (int minutes : kPresetMinutes) {
    // A preset item needs no member slot, so a local guard serves while its Tag and handler are
    // set.
    QPointer<TMenuItem> item;
    add(item, menu, (L"In " + std::to_wstring(minutes) + L" min").c_str());
    item->Tag = minutes;
    item->OnClick = [this](TObject* sender) { SleepPresetClick(sender); };
  }
  add(pmoSleepRemaining, menu, L"Use remaining playback time", L"pmoSleepRemaining");
  pmoSleepRemaining->OnClick = [this](TObject* sender) { SleepRemainingClick(sender); };
  add(pmoSleepCustom, menu, L"&Custom...", L"pmoSleepCustom");
  pmoSleepCustom->OnClick = [this](TObject* sender) { SleepCustomClick(sender); };
  // The Suspend caption is only a placeholder. The actSleepMethodExecute call at the end replaces
  // it with the stored method's caption.
  TMenuItem* methods = add(pmoSleepMethodMenu, menu, kMethodMenuCaptions[2], L"pmoSleepMethodMenu");
  // The order must match kMethodCaptions, because item i gets Tag i + 1 and this action.
  TAction* actions[] = {actSleepMethodStop,    actSleepMethodExit,   actSleepMethodSuspend,
                        actSleepMethodHibernate, actSleepMethodPowerOff, actSleepMethodLogOff,
                        actSleepMethodLock};
  for (int i = 0; i < 7; ++i) {
    TMenuItem* item = add(pmoSleepMethodItems[i], methods, kMethodCaptions[i],
                          L"pmoSleepMethod" + std::to_wstring(i + 1));
    item->SetRadioItem(true);
    item->Tag = i + 1;
    TAction* action = actions[i];
    // The click hands the action to actSleepMethodExecute, which reads the method from that
    // action's Tag.
    item->OnClick = [this, action](TObject*) { actSleepMethodExecute(action); };
  }
  if (pmoSleepAbort) {
    pmoSleepAbort->SetCaption(L"&Abort");
    // Abort is appended last, inside the submenu.
    menu->Add(pmoSleepAbort);
  }
  // The stored method is clamped to 1..7 before indexing: a stored 0 selects the first action and
  // 9 the seventh.
  actSleepMethodExecute(actions[std::clamp<int>(static_cast<int>(sleepTimerMethod_), 1, 7) - 1]);
}

void TfrmMain::actSleepMethodExecute(TObject* Sender) {
  const int method = ComponentTag(Sender);
  // An out-of-range tag is ignored, which leaves the method, the checks and the caption as they
  // were.
  if (method < mainwin::kSleepStop || method > mainwin::kSleepLock) return;
  sleepTimerMethod_ = static_cast<uint32_t>(method);
  // Exactly one item is checked: method 4 checks index 3 and captions the submenu "Hibernate ...".
  for (int i = 0; i < 7; ++i)
    if (pmoSleepMethodItems[i]) pmoSleepMethodItems[i]->SetChecked(i + 1 == method);
  if (pmoSleepMethodMenu) pmoSleepMethodMenu->SetCaption(kMethodMenuCaptions[method - 1]);
}

void TfrmMain::SleepPresetClick(TObject* Sender) {
  StartSleepTimer(static_cast<int32_t>(sleepTimerMethod_), ComponentTag(Sender) * 60.0);
}

void TfrmMain::SleepRemainingClick(TObject*) {
  double remaining = 0.0;
  const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
  uint64_t position = 0;
  // Every condition must hold; if any fails, remaining stays 0 and the warning follows.
  if (stream && (stream->GetState() & kStreamPlaying) && stream->GetChannel() &&
      stream->IsActive() && stream->GetPosition(position)) {
    double ratio = 0.0;
    if (stream->GetPositionRatio(ratio))
      remaining = stream->GetLengthSeconds() * (1.0 - ratio);
  }
  // Clamped so a ratio above 1 cannot give a negative time.
  remaining = std::max(0.0, remaining);
  if (remaining < 60.0) {
    ShowNotification(kNotifyWarning,
                     L"Remaining time in playing track must be at least a minute long.", 0);
    return;
  }
  StartSleepTimer(static_cast<int32_t>(sleepTimerMethod_), remaining);
}

void TfrmMain::SleepCustomClick(TObject*) {
  std::wstring text = L"10";
  if (!forms::InputQuery(L"Sleep Timer", L"Enter minutes:", text)) return;
  // Only finite values in range are numbers here: a huge or infinite entry
  // would not fit the panel's millisecond count.
  const std::optional<double> minutes = mainwin::ParseSleepMinutes(text);
  if (!minutes) {
    forms::MessageBox(mainwin::SleepMinutesError(text), appinfo::kApplicationNameW,
                      MB_OK | MB_ICONERROR);
    return;
  }
  // A parsed 2.5 starts a 150-second timer. Zero or less closes the dialog with no timer and no
  // message.
  if (*minutes > 0.0) StartSleepTimer(static_cast<int32_t>(sleepTimerMethod_), *minutes * 60.0);
}

// ---- Countdown --------------------------------------------------------------

void TfrmMain::StartSleepTimer(int32_t method, double seconds) {
  mainwin::CheckMainThread("TfrmMain::StartSleepTimer");
  // The last timer's error, shown until replaced, is about a timer that is over.
  if (FooterTextShown() == controls::FooterPrefixForKind(kNotifyError) + kSleepMethodError)
    ClearNotification();
  // The previous tick timer is deleted and a new 1000 ms one is created, so a restart begins a
  // fresh one-second cadence.
  sleepTimer_.Start(method, seconds);
  delete sleepTickTimer_.data();
  sleepTickTimer_ = new TTimer(this);
  sleepTickTimer_->SetInterval(1000);
  sleepTickTimer_->OnTimer = [this](TObject* sender) { SleepTimerTick(sender); };
  sleepTickTimer_->SetEnabled(true);
  // One immediate tick shows the panel and text without waiting a second.
  SleepTimerTick(sleepTickTimer_);
}

void TfrmMain::AbortSleepTimer() {
  sleepTimer_.Abort();
  // The tick runs at once so the abort shows straight away; it does nothing if no tick timer
  // exists.
  SleepTimerTick(nullptr);
}

void TfrmMain::actSleepAbortExecute(TObject*) { AbortSleepTimer(); }

void TfrmMain::labSleepTimerAbortClick(TObject*) {
  // The label goes through the action, so a click takes the same path as the menu's Abort.
  if (actSleepAbort) actSleepAbort->Execute();
}

void TfrmMain::SleepTimerTick(TObject*) {
  if (!sleepTickTimer_) return;
  // The panel's visibility is passed so Tick can decide whether it must be shown.
  const mainwin::SleepTick tick = sleepTimer_.Tick(panSleepTimer && panSleepTimer->Visible());
  // On teardown the tick timer is freed and cleared and the panel is hidden; nothing else in the
  // tick runs.
  if (tick.tearDown) {
    delete sleepTickTimer_.data();
    sleepTickTimer_ = nullptr;
    HideSleepPanel();
    return;
  }
  // The fade is applied to the current stream's channel; it is skipped when there is no stream or
  // channel.
  if (tick.fadeSeconds) {
    const BassStream* stream = player_ ? player_->GetCurrentStream() : nullptr;
    if (stream && stream->GetChannel())
      StartFade(stream->GetChannel(), false, static_cast<float>(*tick.fadeSeconds));
  }
  if (tick.showPanel) ShowSleepPanel();
  if (labSleepTimer) labSleepTimer->SetCaption(tick.text);
  // Refitted on every tick because the caption's width changes with the text.
  FitSleepPanel();
  // A failed method leaves the error in the footer until the next StartSleepTimer clears it.
  if (tick.due && !ExecuteSleepMethod(sleepTimer_.Method()))
    ShowNotification(kNotifyError, kSleepMethodError, kShownUntilReplaced);
}

void TfrmMain::ShowSleepPanel() {
  if (labSleepTimerAbort) {
    const QString text = QStringLiteral("Abort");
    labSleepTimerAbort->SetCaption(text.toStdWString());
    // The width is measured in the label's own font, plus the extra margin.
    labSleepTimerAbort->SetWidth(labSleepTimerAbort->fontMetrics().horizontalAdvance(text) +
                                 kAbortExtraWidth);
  }
  if (panSleepTimer) panSleepTimer->SetVisible(true);
}

// The status text keeps its own width and "Abort" stands beside it.
void TfrmMain::FitSleepPanel() {
  if (!panSleepTimer || !labSleepTimer || !labSleepTimerAbort) return;
  const QString text = QString::fromStdWString(labSleepTimer->Caption());
  labSleepTimer->SetWidth(labSleepTimer->fontMetrics().horizontalAdvance(text) + kAbortExtraWidth);
  // A status text 90 wide gives a label of 100; with an Abort label of 45, the panel is 145 wide.
  panSleepTimer->SetWidth(labSleepTimer->Width() + labSleepTimerAbort->Width());
}

void TfrmMain::HideSleepPanel() {
  if (panSleepTimer) panSleepTimer->SetVisible(false);
  if (labSleepTimer) labSleepTimer->SetCaption(L"");
}

// ---- Methods ----------------------------------------------------------------

bool TfrmMain::ExecuteSleepMethod(int32_t method) {
  desktop::PowerActions& power = desktop::GetPowerActions();
  switch (method) {
    case mainwin::kSleepStop:
      // The fade stops what played before it began; a file started during
      // the last minute was never faded and is stopped here.
      if (CurrentStreamState() & (kStreamPlaying | kStreamPaused)) PushActionFrontAndRun(kActionStop);
      // Counts as success whether or not anything was stopped.
      return true;
    case mainwin::kSleepExit:
      // A quit, not a close the tray could take.
      GetGlobalEvent(kEventQuit).Set();
      // The quit event is set before Close, so the close does not go to the tray.
      Close();
      return true;
    case mainwin::kSleepSuspend:
      // Each power method's result is returned, and false makes SleepTimerTick show the error.
      return power.Suspend();
    case mainwin::kSleepHibernate:
      return power.Hibernate();
    case mainwin::kSleepPowerOff:
      // The session may end before the window's close runs: keep the
      // settings and the resume point first.
      if (settingsLoaded_) SaveAllInTransaction();
      return power.PowerOff();
    case mainwin::kSleepLogOff:
      if (settingsLoaded_) SaveAllInTransaction();
      return power.LogOff();
    case mainwin::kSleepLock:
      return power.Lock();
    default:
      // An unknown method counts as a failure and brings up the same error.
      return false;
  }
}

}  // namespace mainwin
