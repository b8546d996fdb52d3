/*
 * Implements the splash window. The constructor loads the date's picture, falling back to the
 * plain one. FormCreate then either closes at once when no picture was read, or registers a
 * message handler that requests the fade, sizes and centres the window to the picture, and starts
 * the idle timer. Each timer tick applies the step SplashFade returns. Closing stops the timer,
 * drops the handler and frees the form.
 */
#include "mainwin/SplashForm.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>

#include "mainwin/MainThreadCheck.h"
#include "platform/messages/AppMessages.h"

namespace mainwin {

using namespace forms;

namespace {

// The resource file whose name equals `name` ignoring case, or "".
QString FindIgnoringCase(const QString& folder, const QString& name) {
  const QDir dir(folder);
  for (const QString& entry : dir.entryList(QDir::Files)) {
    // A trailing .png is stripped in any case, so "Splash_BMP.PNG" matches splash_bmp; any other
    // file is compared by its whole name.
    const QString stem = entry.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)
                             ? entry.left(entry.size() - 4)
                             : entry;
    if (stem.compare(name, Qt::CaseInsensitive) == 0) return dir.filePath(entry);
  }
  return {};
}

QImage ReadPicture(const QString& folder, const std::string& name) {
  const QString file = FindIgnoringCase(folder, QString::fromStdString(name));
  if (file.isEmpty()) return {};
  QImage image(file);
  // A file that exists but does not decode gives a null image, which LoadPicture treats like a
  // missing one.
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
  // Premultiplied ARGB keeps the per-pixel transparency that paintEvent copies into the
  // translucent window.
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace

TfrmSplash::TfrmSplash(SplashOptions options) {
  mainwin::CheckMainThread("TfrmSplash");
  setObjectName(QStringLiteral("frmSplash"));
  SetBorderStyle(bsNone);
  SetFormStyle(fsStayOnTop);
  // Off the taskbar; the splash type keeps window managers from decorating
  // or placing it.
  SetShowInTaskbar(false);
  setWindowFlag(Qt::SplashScreen, true);
  setAttribute(Qt::WA_TranslucentBackground, true);
  splashTimer_ = new TTimer(this);
  splashTimer_->SetEnabled(false);
  splashTimer_->OnTimer = [this](TObject* sender) { splashTimerTimer(sender); };
  OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
  // options.today lets a caller fix the date; without it the local date decides the picture.
  const QDate today = options.today ? options.today() : QDate::currentDate();
  LoadPicture(options.pictureFolder, today);
  // FormCreate runs last, after the picture and the timer exist, because it may close the splash
  // straight away.
  FormCreate(this);
}

// The dispatcher's guard forgets the handler with the splash.
TfrmSplash::~TfrmSplash() = default;

TfrmSplash* TfrmSplash::ShowAtStartup(SplashOptions options) {
  auto* splash = new TfrmSplash(std::move(options));
  QPointer<TfrmSplash> alive(splash);
  // The QPointer becomes null once the splash has freed itself after closing, so this quit handler
  // deletes it only while it still exists.
  QObject::connect(qApp, &QCoreApplication::aboutToQuit, [alive] { delete alive.data(); });
  return alive.data();
}

void TfrmSplash::LoadPicture(const QString& folder, const QDate& today) {
  pictureName_ = mainwin::SplashPictureFor(today.month(), today.day());
  picture_ = ReadPicture(folder, pictureName_);
  // Only a seasonal name that failed is retried with the plain picture; if the plain one is
  // missing too, picture_ stays null and FormCreate closes the splash.
  if (picture_.isNull() && pictureName_ != "splash_bmp") {
    pictureName_ = "splash_bmp";
    picture_ = ReadPicture(folder, pictureName_);
  }
}

void TfrmSplash::FormCreate(TObject*) {
  if (picture_.isNull()) {
    Close();
    return;
  }
  if (auto* dispatcher = messages::MessageDispatcher::Instance())
    dispatcher->RegisterTarget(messages::MessageTarget::Splash, this,
                               [this](const messages::AppMessage& message) -> intptr_t {
                                 if (message.message == messages::WM_SPLASH_FADE_OUT)
                                   fade_.RequestFade();
                                 // Other messages are ignored and also answered with 0.
                                 return 0;
                               });
  setFixedSize(picture_.size());
  CentreOnPrimaryScreen();
  splashTimer_->SetInterval(mainwin::kSplashIdleIntervalMs);
  splashTimer_->SetEnabled(true);
  // Opacity starts at full, matching alpha_'s default, before the window is first shown.
  ShowWithAlpha(255);
  Show();
  repaint();
}

void TfrmSplash::CentreOnPrimaryScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  move(area.center() - QPoint(picture_.width() / 2, picture_.height() / 2));
}

void TfrmSplash::FormClose(TObject*, TCloseAction& action) {
  splashTimer_->SetEnabled(false);
  // Nothing reaches a closed splash, even before it is deleted.
  if (auto* dispatcher = messages::MessageDispatcher::Instance();
      dispatcher && dispatcher->HasTarget(messages::MessageTarget::Splash))
    dispatcher->UnregisterTarget(messages::MessageTarget::Splash);
  // caFree has the form freed after this close, which is why ShowAtStartup keeps only a QPointer
  // to it.
  action = caFree;
}

void TfrmSplash::splashTimerTimer(TObject*) {
  const mainwin::SplashStep step = fade_.OnTimer();
  // The interval, the alpha and the close are applied in this order, so the zero-alpha step is
  // shown before the form closes.
  if (step.timerIntervalMs) splashTimer_->SetInterval(*step.timerIntervalMs);
  if (step.alpha) ShowWithAlpha(*step.alpha);
  if (step.close) Close();
}

void TfrmSplash::ShowWithAlpha(int alpha) {
  alpha_ = alpha;
  setWindowOpacity(alpha / 255.0);
}

void TfrmSplash::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // Source mode copies the picture's alpha into the window instead of blending it over what was
  // there.
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(0, 0, picture_);
}

void TfrmSplash::keyPressEvent(QKeyEvent*) { Close(); }
void TfrmSplash::mousePressEvent(QMouseEvent*) { Close(); }

}  // namespace mainwin
