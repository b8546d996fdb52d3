// The play routine: a chosen file opened in the current stream, started,
// handed to the meters and the scanners; the observers of playback (its
// state in the header and the information bar, the caption, the position);
// pause, resume, dim and the fades the window forwards.
#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "audio/EndSync.h"
#include "audio/LoopRegion.h"
#include "audio/PeakThread.h"
#include "audio/PlayInfo.h"
#include "audio/PlayStart.h"
#include "audio/TagThread.h"
#include "commands/Actions.h"
#include "controls/VolumeBar.h"
#include "core/Hashing.h"
#include "core/Timers.h"
#include "core/SharedObjects.h"
#include "i18n/Localization.h"
#include "mainwin/MainForm.h"
#include "mainwin/MainFormVizSide.h"
#include "core/TextCodec.h"
#include "mainwin/MainFormAdapters.h"

#include <filesystem>
#include "mainwin/MainThreadCheck.h"
#include "render/GoAnalyzer.h"
#include "render/GoLevelMeter.h"
#include "render/Theme.h"
#include "render/ThemeElements.h"

namespace mainwin {

using namespace core;
using namespace forms;
using namespace config;
using namespace i18n;
using namespace render;
using namespace audio;
using namespace commands;

namespace {

constexpr const wchar_t* kSection = L"Transport";

std::wstring Text(const std::wstring& key) {
  return GetLocalization().GetString(kSection, key).toStdWString();
}
std::wstring TextNoFallback(const std::wstring& key) {
  return GetLocalization().GetStringNoFallback(kSection, key).toStdWString();
}

PlayInfoTexts InfoTexts() {
  const Localization& lang = GetLocalization();
  PlayInfoTexts texts;
  texts.mono = TextNoFallback(L"ChannelCountMono");
  texts.stereo = TextNoFallback(L"ChannelCountStereo");
  texts.channelPostfix = TextNoFallback(L"ChannelCountPostfix");
  texts.lossless = lang.GetStringOrEmpty(kSection, L"ContentKindLossless").toStdWString();
  texts.lossy = lang.GetStringOrEmpty(kSection, L"ContentKindLossy").toStdWString();
  texts.music = lang.GetStringOrEmpty(kSection, L"ContentKindMusic").toStdWString();
  return texts;
}

std::wstring FileNameOf(const std::wstring& path) {
  const size_t slash = path.find_last_of(L'/');
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::uint64_t FileSizeOf(const std::wstring& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(text::FileNameFromWide(path), error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

bool TfrmMain::PlayFile(const std::wstring& path, int mode, int fadeInMs, double startFraction) {
  mainwin::CheckMainThread("PlayFile");
  if (path.empty()) return false;
  BassStream* stream = player_->GetCurrentStream();
  if (!stream) return false;
  if (mode == 0) {
    if (TryRestartInPlace(*stream, path, playback_->Pending().fraction)) return true;
    CaptureMaintainedPosition();
  }
  // The header, the caption and the tray name it once the start ends.
  playback_->BeginStart(path);
  SetVertZoomFactor(1.0f, false);
  SetVisibleRange(0.0, 1.0);
  ResetPositionMarkers();
  if (Viz()) Viz()->position.ResetShown();
  const bool maintain = btnTransMaintainPosition->Down();
  if (!maintain && ABState() != 0 && ABState() != 1) {
    ClearSelection();
    SetABState(0);
  }
  const uint64_t previousKey = playingKey_;
  playingKey_ = hashing::MakePathKey(path);

  // The open frees the old channel and its syncs with it.
  if (selection_) selection_->ForgetChannel();
  stream->SetLoop(PlayMode() == 1);
  const bool prescan = GetGlobalEvent(kEventAccuratePrescans).IsSet();
  const bool opened = stream->OpenFile(path, prescan) || stream->OpenMusic(path);
  if (opened) StartOpened(*stream, fadeInMs, startFraction);
  UpdateKindColours();
  // Another file's picture never stays under this one's cursor.
  if (playingKey_ != previousKey) RenderWaveformBitmap(true);
  if (!maintain) ComposeNow();

  playback_->EndStart();
  GetGlobalEvent(kEventPeakAbort).Set();
  RequestPeakScan(path, kPeakRequestPlay | kPeakRequestReset, true);
  if (tagThread_) tagThread_->Enqueue(path, kTagRequestFromFile, true, 0);
  UpdatePlayState();
  return true;
}

void TfrmMain::StartOpened(BassStream& stream, int fadeInMs, double startFraction) {
  endSync_ = SetEndSync(stream.GetChannel(), fadeSink_.get());
  StreamStart request;
  request.fadeInMs = fadeInMs;
  request.position = startFraction;
  const mainwin::PendingStart& pending = playback_->Pending();
  request.pendingPosition = pending.fraction;
  request.pendingFlags = pending.flags;
  request.pendingFadeInMs = pending.fadeInMs;
  if (btnTransMaintainPosition->Down() && selection_ && selection_->HasSelection() &&
      selection_->End() > 0.0) {
    const double start = selection_->Start();
    selection_->Set(&stream, false, selection_->End(), start);
    request.selectionStart = start;
  }
  StartOpenedStream(stream, request);
  playback_->Pending() = {};
  if (levelMeter_) {
    levelMeter_->SetChannel(stream.GetChannel());
    levelMeter_->ResetLevels();
  }
  if (analyzer_) analyzer_->SetChannel(stream.GetChannel());
  if (pbTransportTime && pbTransportTime->Showing()) pbTransportTime->Invalidate();
}

void TfrmMain::ShowPlayInfo(const BassStream& stream, const std::wstring& fileName) {
  ShowLengthInfo(stream);
  labHeaderFileName->SetCaption(fileName);
}

void TfrmMain::ShowLengthInfo(const BassStream& stream) {
  labHeaderDuration->SetCaption(DurationSuffix(stream.GetLengthSeconds()));
  std::wstring line = L"-";
  if (panInfoBar->Visible())
    line = BuildInfoLine(PlayInfoFromStream(stream, FileSizeOf(stream.GetPath())), InfoTexts());
  labInfoFormat->SetCaption(line);
}

void TfrmMain::UpdatePlayState() { playback_->Changed(); }

// ---- The observers of playback ---------------------------------------------

// Once, at construction, in the order they show a change: the header, the
// caption with the tray hint, the position (time display, frame, taskbar
// progress), the taskbar state and the media controls. Main thread only,
// as every notification.
void TfrmMain::SubscribePlaybackViews() {
  mainwin::Playback& playback = *playback_;
  playback.Subscribe([this](const mainwin::PlaybackState& s) { ShowPlaybackInHeader(s); });
  playback.Subscribe([this](const mainwin::PlaybackState& s) { ShowPlaybackInCaption(s); });
  playback.Subscribe([this](const mainwin::PlaybackState& s) { ShowPlaybackPosition(s); });
  playback.Subscribe([this](const mainwin::PlaybackState&) { UpdateTaskbarState(); });
  playback.Subscribe([this](const mainwin::PlaybackState& s) { ShowPlaybackInMediaControls(s); });
}

// A new start names its file and clears the duration and the information
// line until the file is open; then the state's texts.
void TfrmMain::ShowPlaybackInHeader(const mainwin::PlaybackState& state) {
  const bool newStart = state.starts != headerShownStarts_;
  headerShownStarts_ = state.starts;
  if (newStart) {
    labHeaderFileName->SetCaption(FileNameOf(state.shownFile));
    labHeaderDuration->SetCaption(L"");
    labInfoFormat->SetCaption(L"-");
  }
  const HeaderState header = ClassifyPlayState(state.streamState);
  switch (header) {
    case HeaderState::kError:
      labHeaderState->SetCaption(Text(L"PlayStateError"));
      labInfoFormat->SetCaption(Text(L"InfoInvalidFile"));
      break;
    case HeaderState::kPaused:
      labHeaderState->SetCaption(TextNoFallback(L"PlayStatePaused"));
      break;
    case HeaderState::kPlaying:
      labHeaderState->SetCaption(TextNoFallback(L"PlayStatePlaying"));
      break;
    case HeaderState::kStopped:
      labHeaderState->SetCaption(TextNoFallback(L"PlayStateStopped"));
      break;
    case HeaderState::kNoTrack:
      labHeaderState->SetCaption(Text(L"InfoNoTrackLoaded"));
      labHeaderFileName->SetCaption(L"");
      labHeaderDuration->SetCaption(L"");
      labHeaderFileName->SetFontColor(theme_->GetColor(ThemeElement::HeaderFileNameText));
      labHeaderDuration->SetFontColor(theme_->GetColor(ThemeElement::HeaderDurationText));
      labInfoFormat->SetFontColor(theme_->GetColor(ThemeElement::InfoBarText));
      labInfoFormat->SetCaption(Text(L"InfoSelectAFile"));
      break;
    case HeaderState::kUnchanged:
      break;
  }
  labHeaderState->SetFontColor(theme_->GetColor(header == HeaderState::kError
                                                    ? ThemeElement::HeaderErrorText
                                                    : ThemeElement::HeaderStateText));
  if (newStart && state.stream && (state.streamState & (kStreamPlaying | kStreamPaused)))
    ShowPlayInfo(*state.stream, FileNameOf(state.shownFile));
}

// The caption (and the tray hint with it) names the started file until a
// stop.
void TfrmMain::ShowPlaybackInCaption(const mainwin::PlaybackState& state) {
  const std::wstring fileName = FileNameOf(state.shownFile);
  if (fileName != captionText_) SetCaption(fileName);
}

// The position is read afresh from the source; a position that cannot be
// read (an error) still sets the taskbar state, its own observer.
void TfrmMain::ShowPlaybackPosition(const mainwin::PlaybackState&) {
  UpdatePlayPosition(true);
  if (pbTransportTime && pbTransportTime->Showing()) pbTransportTime->Invalidate();
}

bool TfrmMain::SetPaused(bool pause) {
  bool paused = false;
  if (pause) {
    paused = playback_->Pause();
    if (paused) {
      RestartCursorBlink(true);
      ComposeNow();
    }
  } else if (playback_->Resume()) {
    RestartCursorBlink(false);
    ComposeNow();
  }
  return paused;
}

int TfrmMain::PauseOrResume() {
  const int result = playback_->PauseOrResume();
  if (result >= 0) {
    RestartCursorBlink(false);
    ComposeNow();
  }
  return result;
}

void TfrmMain::TogglePause() {
  FlexibleParmMap params;
  params.SetInt32(kActParamFadeMs, -1);
  QueueFrontAndRun(kActPauseToggle, params);
}

void TfrmMain::CaptureMaintainedPosition() {
  const BassStream* stream = player_->GetCurrentStream();
  if (stream)
    audio::CaptureMaintainedPosition(btnTransMaintainPosition->Down(), *stream,
                                     playback_->Pending().fraction);
}

void TfrmMain::RequestPeakScan(const std::wstring& path, uint16_t flags, bool front) {
  if (pmOptRMSMode && pmOptRMSMode->Checked()) flags |= kPeakRequestRms;
  if (peakThread_) peakThread_->Enqueue(path, flags, front);
}

std::wstring TfrmMain::CurrentStreamPath() const {
  return playback_ ? playback_->StreamPath() : std::wstring();
}

uint32_t TfrmMain::CurrentStreamState() const { return playback_ ? playback_->StreamState() : 0; }

void TfrmMain::PushActionFrontAndRun(int type) { QueueFrontAndRun(type, {}); }

void TfrmMain::FreeStreams() {
  StopPlayback();
  if (selection_) selection_->ForgetChannel();
  playback_->FreeStreams();
}

void TfrmMain::RefreshHeaderState() { UpdatePlayState(); }

bool TfrmMain::StartFade(uint32_t channel, bool fadeIn, float seconds) {
  return fades_->StartFade(channel, fadeIn, seconds);
}

void TfrmMain::ResetFade() { fades_->ResetFade(); }

void TfrmMain::RampVolumeThenQueue(int mode, int actionNow, int actionAfter, int ms) {
  fades_->RampVolumeThenQueue(mode, actionNow, actionAfter, ms);
}

// Every 50 ms: the painted time display follows the position, repainting
// only when its text changed (tenths change half as often as the timer).
void TfrmMain::transTimeTimerTimer(TObject*) {
  if (timeDisplay_ && pbTransportTime && pbTransportTime->Showing()) timeDisplay_->Refresh();
}

// A rescan draws anew only what the waveform and note-event views show.
void TfrmMain::actTransRescanUpdate(TObject*) {
  const bool enabled = panViz->Visible() && (viz_.vizType == 1 || viz_.vizType == 2);
  actTransRescan->SetEnabled(enabled);
  btnTransRescan->SetEnabled(enabled);
}

// A tag scan of the playing file and, past the rescan debounce, a fresh
// peak scan of it in place of the one running.
void TfrmMain::actTransRescanExecute(TObject*) {
  const std::wstring path = CurrentStreamPath();
  if (path.empty()) return;
  if (tagThread_) tagThread_->Enqueue(path, kTagRequestFromFile, true, 0);
  if (rescanDebounce_ && !rescanDebounce_->Poll()) return;
  GetGlobalEvent(kEventPeakAbort).Set();
  RequestPeakScan(path, kPeakRequestRescan | kPeakRequestReset, true);
}

}  // namespace mainwin
