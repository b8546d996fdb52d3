// A small form built the way the program's windows are: aligned panels, a
// painted menu (one button without an image), the volume bar, the time
// display, a scroll bar beside a list and owner-drawn tabs. Its picture is
// kept in the test's output folder; pixels are sampled, no golden image.
#include <QAbstractScrollArea>
#include <QDir>
#include <QScrollBar>
#include <QTabBar>

#include "controls/ControlsFixtures.h"
#include "controls/CustomScrollBar.h"
#include "controls/PaintControl.h"
#include "controls/VolumeBar.h"
#include "platform/forms/FormsTestApp.h"

using namespace canvas;
using namespace forms;
using namespace controls;

using namespace formstest;
using namespace controlstest;
using namespace controls::themecolors;

TEST(DemoForm, RendersEveryPart) {
  SaturatedTheme theme;
  FakePlayer player;
  // Volume 0.5 and a position of 83.4 s set the volume thumb and the time text checked at the end.
  player.volume = 0.5f;
  player.active = true;
  player.position = 83.4;

  TForm form;
  form.SetCaption(L"Demo");
  auto* header = new TPanel(&form);
  header->SetHeight(24);
  header->SetAlign(alTop);
  header->SetColor(clNavy);
  auto* trans = new TPanel(&form);
  trans->SetHeight(40);
  trans->SetAlign(alTop);
  trans->SetColor(theme.GetColor(TransportBg));
  auto* flow = new TFlowPanel(trans);
  flow->SetAlign(alClient);
  auto* pbTime = new TPaintBox(flow);
  pbTime->SetBounds(0, 0, 140, 32);
  auto* pbVolume = new TPaintBox(flow);
  pbVolume->SetBounds(0, 0, 200, 24);
  auto* panMenu = new TPanel(&form);
  panMenu->SetHeight(64);
  panMenu->SetAlign(alBottom);
  auto* pbMenu = new TPaintBox(panMenu);
  pbMenu->SetAlign(alClient);
  auto* panMain = new TPanel(&form);
  panMain->SetAlign(alClient);
  auto* track = new TPanel(panMain);
  track->SetWidth(16);
  track->SetAlign(alRight);
  auto* pc = new TPageControl(panMain);
  pc->SetAlign(alClient);
  auto* tabFiles = new TTabSheet(pc);
  tabFiles->SetCaption(L"Files");
  auto* tabMore = new TTabSheet(pc);
  tabMore->SetCaption(L"More");
  // With owner draw on, OnDrawTab paints each tab, red when active and blue otherwise, which the
  // final pixel checks depend on.
  pc->SetOwnerDraw(true);
  pc->OnDrawTab = [&](TObject*, int index, const TRect& rect, bool active) {
    TCanvas* c = pc->Canvas();
    c->Brush.Style = bsSolid;
    c->Brush.Color = active ? clRed : clBlue;
    c->FillRect(rect);
    c->Font.Color = clWhite;
    c->Brush.Style = bsClear;
    c->TextOut(rect.Left + 3, rect.Top + 3, pc->Pages(index)->Caption());
  };
  auto* list = new QAbstractScrollArea;
  list->setFrameShape(QFrame::NoFrame);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // A plain Qt scroll area with its own bar turned off, so the custom bar in the track panel is
  // the only one drawn.
  tabFiles->InsertPlain(list);
  form.SetBounds(0, 0, 640, 200);
  // Sized after the form bounds are set, so it takes the tab sheet's size within the 640x200 form.
  list->setGeometry(0, 0, tabFiles->Width(), tabFiles->Height());
  list->verticalScrollBar()->setRange(0, 400);

  TPaintTimeDisplay time(pbTime, &theme, &player);
  TPaintVolumeBar volume(pbVolume, &theme, &player);
  TPaintMenu menu(pbMenu, &theme);
  QImage glyph(16, 16, QImage::Format_ARGB32);
  glyph.fill(Qt::yellow);
  // The fourth button gets no Image, so the imageless path is painted as well.
  menu.LockPaint();
  for (int i = 0; i < 4; ++i) {
    TPaintMenuButton* b = menu.AddButton(i, i == 3 ? L"No image" : L"Button");
    if (i != 3) b->Image = glyph;
  }
  menu.SetActiveButtonID(1);
  menu.UnlockPaint();

  form.Show();
  Pump();
  // Created after the form is shown and events are pumped, so the track panel already has its
  // laid-out height.
  TCustomScrollBar scroll(list, track);
  scroll.SetBackgroundColor(clGray);
  scroll.SetThumbColor(clLime);
  scroll.UpdateFromTree();
  Pump();

  // The grab must match the form's 640x200 bounds, or the mapped sample points below would be off.
  const QImage shot = form.grab().toImage();
  ASSERT_EQ(shot.size(), QSize(640, 200));
  const QString file = QDir::current().filePath(QStringLiteral("demo_form.png"));
  EXPECT_TRUE(shot.save(file, "PNG")) << file.toStdString();

  auto at = [&](TControl* c, int x, int y) {
    return shot.pixelColor(c->Widget()->mapTo(&form, QPoint(x, y)));
  };
  // clNavy and Qt's darkBlue are both 0,0,128.
  EXPECT_EQ(at(header, 300, 5), QColor(Qt::darkBlue));
  EXPECT_EQ(at(pbTime, 139, 1), theme.Q(TransportBg));
  EXPECT_EQ(at(pbVolume, 10, 1), theme.Q(VolumeBarThumb));
  EXPECT_EQ(at(pbVolume, 190, 1), theme.Q(VolumeBarBg));
  // Four buttons share the width, so cell is one button wide. cell-1 falls in the gap at button
  // 0's right edge, cell+3 lies in the active button 1, and cell/2 near the bottom lies on button
  // 0's thumb.
  const int cell = pbMenu->Width() / 4;
  EXPECT_EQ(at(pbMenu, cell - 1, 30), theme.Q(ButtonMenuBg)) << "gap";
  EXPECT_EQ(at(pbMenu, cell + 3, 3), theme.Q(ButtonMenuActiveBg));
  EXPECT_EQ(at(pbMenu, cell / 2, 60), theme.Q(ButtonMenuThumb));
  const QRect tab0 = pc->tabBar()->tabRect(0);
  // One pixel in from each tab's bottom-right corner, inside the owner-drawn fill.
  EXPECT_EQ(shot.pixelColor(pc->tabBar()->mapTo(&form, tab0.bottomRight() - QPoint(1, 1))),
            QColor(Qt::red));
  const QRect tab1 = pc->tabBar()->tabRect(1);
  EXPECT_EQ(shot.pixelColor(pc->tabBar()->mapTo(&form, tab1.bottomRight() - QPoint(1, 1))),
            QColor(Qt::blue));
  // Lime equals Qt's green, 0,255,0, sampled 2 px below the thumb's top.
  EXPECT_EQ(at(track, 8, scroll.ThumbTop() + 2), QColor(Qt::green));
  // The bottom of the track lies below the thumb and shows the gray background, 128,128,128.
  EXPECT_EQ(at(track, 8, track->Height() - 2), QColor(128, 128, 128));
  // 83.4 seconds is 1 minute, 23 seconds and 4 tenths, shown with a comma before the tenths.
  EXPECT_EQ(time.Text(), L"1:23,4");
  form.Hide();
}
