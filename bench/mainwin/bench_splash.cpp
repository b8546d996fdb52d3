// The splash screen: made and painted once (offscreen), beside a
// QSplashScreen showing the same picture, and one fade step (a new opacity)
// beside a bare setWindowOpacity. Aims: first frame within 50 ms, each fade
// step under 2 ms.
#include <cstdlib>

#include <QApplication>
#include <QPixmap>
#include <QSplashScreen>

#include "PeerCompare.h"
#include "core/Timers.h"
#include "mainwin/SplashForm.h"
#include "platform/forms/Forms.h"
#include "platform/messages/AppMessages.h"

using namespace core;
using namespace forms;
using namespace mainwin;

namespace {

void FirstFrame() {
  const QPixmap picture(QStringLiteral(":/png/splash_bmp"));
  benchpeer::Options o;
  o.rounds = 15;
  benchpeer::Compare(
      "splash made and first painted", "QSplashScreen with the same picture", o,
      [] {
        auto* splash = new TfrmSplash();
        splash->grab();
        delete splash;
      },
      [&] {
        auto* splash = new QSplashScreen(picture);
        splash->show();
        splash->grab();
        delete splash;
      });
}

void FadeStep() {
  ManualPerfCounter clock;
  ScopedPerfCounterSource scope(&clock);
  auto* splash = new TfrmSplash();
  messages::MessageDispatcher::Send(messages::MessageTarget::Splash, messages::WM_SPLASH_FADE_OUT);
  splash->splashTimerTimer(nullptr);  // starts the fade's stopwatch
  clock.AdvanceMs(1000);
  QWidget peer;
  peer.resize(404, 262);
  peer.show();
  double opacity = 1.0;
  benchpeer::Options o;
  o.rounds = 50;
  o.perRun = 20;
  o.unit = "us";
  o.scale = 1e6;
  benchpeer::Compare(
      "splash fade step (30 ms of fade)", "setWindowOpacity alone", o,
      [&] {
        for (int i = 0; i < 20; ++i) {
          clock.AdvanceMs(30);
          splash->splashTimerTimer(nullptr);
          // Back to the fade's start before it could reach 0 and close.
          if (splash->Alpha() < 30) clock.AdvanceMs(-900);
        }
      },
      [&] {
        for (int i = 0; i < 20; ++i) {
          opacity = opacity < 0.2 ? 1.0 : opacity - 0.03;
          peer.setWindowOpacity(opacity);
        }
      });
  delete splash;
}

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  TApplication app(argc, argv);
  messages::MessageDispatcher dispatcher;
  FirstFrame();
  FadeStep();
  return 0;
}
