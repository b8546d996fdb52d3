// The shown main window at 1280 x 800 (offscreen, silent output), each
// figure beside a bare QWidget tree with as many widgets, in one run:
//
//  - Theme reload through message 10011 (load, apply, notice, waveform,
//    compose, then the relayout it posts) and a repaint; peers: a new
//    palette set on the bare tree and a repaint, and the theme file's load
//    alone. Target under 100 ms.
//  - Relayout through message 10021 after a width change of 40 px, with
//    the visualisation surfaces, and a repaint; peer: the same resize of
//    the bare tree, its layouts activated and a repaint. Target one 60 Hz
//    frame (16.7 ms).
#include <QApplication>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "PeerCompare.h"
#include "app/Boot.h"
#include "core/SharedObjects.h"
#include "mainwin/WindowBench.h"
#include "platform/forms/Dialogs.h"
#include "platform/messages/AppMessages.h"
#include "platform/qvlib/QvLib.h"
#include "platform/threads/Thread.h"
#include "storage/ConfigStorage.h"
#include "storage/Storages.h"
#include "support/MainWindowDriver.h"

using namespace forms;
using namespace mainwin;

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 800;

// A bare widget tree of `count` widgets in nested column layouts, shown at
// the window's size.
std::unique_ptr<QWidget> MakePeerTree(int count) {
  auto root = std::make_unique<QWidget>();
  auto* layout = new QVBoxLayout(root.get());
  constexpr int kPerGroup = 16;
  for (int made = 1; made < count;) {
    auto* group = new QWidget(root.get());
    auto* inner = new QVBoxLayout(group);
    ++made;
    for (int i = 0; i < kPerGroup && made < count; ++i, ++made) inner->addWidget(new QWidget(group));
    layout->addWidget(group);
  }
  root->resize(kWidth, kHeight);
  root->show();
  return root;
}

void Drain() {
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

void Send(TfrmMain& form, uint32_t message) {
  messages::AppMessage m;
  m.message = message;
  form.HandleAppMessage(m);
}

void RunFigures() {
  auto* form = new TfrmMain();
  Application->SetMainForm(form);
  form->Show();
  form->resize(kWidth, kHeight);
  if (!QTest::qWaitForWindowExposed(form, 5000)) std::printf("the window was never exposed\n");
  Drain();
  const int widgets = int(form->findChildren<QWidget*>().size()) + 1;
  std::unique_ptr<QWidget> peer = MakePeerTree(widgets);
  if (!QTest::qWaitForWindowExposed(peer.get(), 5000)) std::printf("the peer was never exposed\n");
  std::printf("\nMain window %dx%d, %d widgets; peer: a bare QWidget tree of as many\n", kWidth,
              kHeight, widgets);

  benchpeer::Options reload;
  reload.rounds = 9;
  reload.goal = 0;
  int flip = 0;
  const benchpeer::Figures themeFigures = benchpeer::Compare(
      "theme reload (10011 + its 10021)", "palette on the bare tree", reload,
      [&] {
        Send(*form, messages::WM_MAIN_RELOAD_THEME);
        Drain();
        form->repaint();
      },
      [&] {
        QPalette palette = peer->palette();
        palette.setColor(QPalette::Window, (++flip & 1) ? QColor(0x20, 0x30, 0x40) : QColor(0x40, 0x30, 0x20));
        peer->setPalette(palette);
        peer->repaint();
      });
  std::printf("%-40s target < 100 ms: %s\n", "", themeFigures.ours * 1e3 < 100 ? "met" : "missed");
  benchpeer::Compare(
      "theme reload (10011 + its 10021)", "the theme file's load alone", reload,
      [&] {
        Send(*form, messages::WM_MAIN_RELOAD_THEME);
        Drain();
        form->repaint();
      },
      [&] { form->LoadTheme(); });

  int step = 0;
  const benchpeer::Figures relayoutFigures = benchpeer::Compare(
      "relayout (10021 after a width change)", "resize of the bare tree", reload,
      [&] {
        form->resize(kWidth - ((++step & 1) ? 40 : 0), kHeight);
        Send(*form, messages::WM_MAIN_RELAYOUT);
        Drain();
        form->repaint();
      },
      [&] {
        peer->resize(kWidth - ((step & 1) ? 40 : 0), kHeight);
        peer->layout()->activate();
        peer->repaint();
      });
  std::printf("%-40s target < 16.7 ms: %s\n", "",
              relayoutFigures.ours * 1e3 < 16.7 ? "met" : "missed");

  peer.reset();
  form->Close();
  Application->SetMainForm(nullptr);
  delete form;
}

}  // namespace

int main(int, char**) {
  return windowbench::RunInWindowSetting({"bench_window", 1280, 800}, [] { RunFigures(); });
}
