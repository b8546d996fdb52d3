#pragma once
// The splash screen: a frameless, always-on-top picture with per-pixel
// transparency shown while the program starts. It listens for message
// 11000 (the main window is ready), then holds the picture for one second,
// fades it out over one second and closes; a key or a click closes it at
// once. It frees itself after closing. Main thread only.

#include <functional>
#include <memory>
#include <string>

#include <QDate>
#include <QImage>
#include <QPointer>
#include <QString>

#include "mainwin/SplashFade.h"
#include "platform/forms/Components.h"
#include "platform/forms/Forms.h"

namespace mainwin {

struct SplashOptions {
  // Today's local date; unset: QDate::currentDate.
  std::function<QDate()> today;
  // Where the pictures are looked up (by name, ignoring case).
  QString pictureFolder = QStringLiteral(":/png");
};

class TfrmSplash : public forms::TForm {
 public:
  explicit TfrmSplash(SplashOptions options = {});
  ~TfrmSplash() override;

  // Start-up: a splash that registers itself for message 11000 and is
  // deleted when the application quits, should it still be open.
  static TfrmSplash* ShowAtStartup(SplashOptions options = {});

  // The picture chosen for the date ("splash_bmp", "splash_bmp_ny", ...)
  // and whether it could be read.
  const std::string& PictureName() const { return pictureName_; }
  bool HasPicture() const { return !picture_.isNull(); }
  // The constant alpha the picture is shown with (255 until the fade).
  int Alpha() const { return alpha_; }
  forms::TTimer* SplashTimer() const { return splashTimer_; }
  bool FadeRequested() const { return fade_.FadeRequested(); }

  void FormCreate(forms::TObject* Sender);
  void FormClose(forms::TObject* Sender, forms::TCloseAction& Action);
  void splashTimerTimer(forms::TObject* Sender);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  void LoadPicture(const QString& folder, const QDate& today);
  void ShowWithAlpha(int alpha);
  void CentreOnPrimaryScreen();

  QImage picture_;
  std::string pictureName_;
  int alpha_ = 255;
  mainwin::SplashFade fade_;
  QPointer<forms::TTimer> splashTimer_;
};

}  // namespace mainwin
