// The form's wheel: the control under the mouse picks the row
// (commands/WheelInput), turns over the stepping controls are summed to
// whole notches, trees scroll by the raw delta.
#include <QApplication>

#include "audio/BassPlayer.h"
#include "audio/BassStream.h"
#include "browse/BrowserFrame.h"
#include "browse/VTSupport.h"
#include "commands/WheelInput.h"
#include "controls/VolumeBar.h"
#include "mainwin/MainFormInput.h"
#include "platform/treeview/TreeView.h"

namespace mainwin {

using namespace core;
using namespace canvas;
using namespace forms;
using namespace audio;
using namespace commands;
using namespace browse;

namespace {

bool HasFocusWithin(QWidget* widget) {
  QWidget* focus = QApplication::focusWidget();
  return widget && focus && (focus == widget || widget->isAncestorOf(focus));
}

bool ContainsGlobal(const QWidget* widget, const QPoint& global) {
  return widget && widget->isVisible() && widget->rect().contains(widget->mapFromGlobal(global));
}

}  // namespace

// The nearest control of the wheel table at or above `object`.
WheelControl TfrmMain::WheelControlOf(QObject* object) const {
  QWidget* folders = fmeBrowser ? fmeBrowser->vtFolders : nullptr;
  for (QObject* o = object; o && o != this; o = o->parent()) {
    if (o == vtFiles.data()) return WheelControl::FileList;
    if (folders && o == folders) return WheelControl::FolderTree;
    if (o == vtLibrary.data()) return WheelControl::LibraryTree;
    if (o == panVertZoomFactor.data()) return WheelControl::VertZoomPanel;
    if (o == pbTransportTime.data()) return WheelControl::TimeDisplay;
    if (o == pbViz.data() || o == pbVolumeBar.data() || o == panHeader.data() ||
        o == panFooter.data() || o == panInfoBar.data() || o == panTrans.data())
      return WheelControl::VolumeArea;
  }
  return WheelControl::Other;
}

// The control the enter handlers recorded, while the mouse is still over
// it; else whatever lies under the mouse.
WheelControl TfrmMain::WheelControlAt(const QPoint& global) const {
  auto* hovered = qobject_cast<QWidget*>(HoveredControl());
  if (hovered && ContainsGlobal(hovered, global)) {
    const WheelControl control = WheelControlOf(hovered);
    if (control != WheelControl::Other) return control;
  }
  QWidget* under = QApplication::widgetAt(global);
  return under && under->window() == this ? WheelControlOf(under) : WheelControl::Other;
}

void TfrmMain::FormMouseWheel(TObject*, TShiftState Shift, int WheelDelta, TPoint MousePos,
                              bool& Handled) {
  const WheelControl control = WheelControlAt(QPoint(MousePos.X, MousePos.Y));
  WheelContext context;
  context.folderTreeActive = fmeBrowser && HasFocusWithin(fmeBrowser->vtFolders);
  context.fileListActive = HasFocusWithin(vtFiles);
  context.libraryTreeActive = HasFocusWithin(vtLibrary);
  context.streamOpening = CurrentStreamState() == kStreamOpening;
  const WheelMatch match = MatchWheel(control, Shift, context);
  if (!match.consumed) return;
  Handled = true;
  if (!WheelRowSteps(match.row)) {
    ScrollTreeByWheel(match.row, WheelDelta);
    return;
  }
  const int steps = Input().wheel.Add(control, WheelDelta);
  if (steps != 0) RunWheelSteps(match.row, steps);
}

void TfrmMain::ScrollTreeByWheel(WheelRow row, int delta) {
  treeview::TreeView* tree = nullptr;
  if (row == WheelRow::ScrollFolderTree && fmeBrowser) tree = fmeBrowser->vtFolders;
  if (row == WheelRow::ScrollFileList) tree = vtFiles;
  if (row == WheelRow::ScrollLibraryTree) tree = vtLibrary;
  if (tree) VTSupport::ScrollByWheel(tree, delta);
}

// steps > 0: up (away from the user).
void TfrmMain::RunWheelSteps(WheelRow row, int steps) {
  const bool up = steps > 0;
  const int count = up ? steps : -steps;
  switch (row) {
    case WheelRow::Volume:
      if (volumeType_ != 0) return;
      player_->SetVolume(static_cast<float>(steps * kWheelVolumeStep), true);
      player_->ApplyVolume(kWheelVolumeRampMs);
      if (volumeBar_) volumeBar_->ShowValueText(-1);
      return;
    case WheelRow::Zoom:
      for (int i = 0; i < count; ++i) {
        const double step = WheelZoomStep(viz_.vertZoom);
        vizController_->SetVertZoomFactor(static_cast<float>(viz_.vertZoom + (up ? step : -step)),
                                          true);
      }
      return;
    default: {
      bool queued = false;
      for (int i = 0; i < count; ++i) queued = EnqueueWheelRow(row, up) || queued;
      if (queued) ProcessActionQueue();
      return;
    }
  }
}

}  // namespace mainwin
