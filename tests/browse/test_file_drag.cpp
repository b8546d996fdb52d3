/*
 * Checks dragging files out of the browser. TDropObject builds a payload offered only as
 * text/uri-list, TDropSource decides when a press becomes a drag, AttachFileDrag starts drags from
 * the file tree, HeaderFileDrag starts them from a header label carrying the playing stream, and
 * BuildHeaderFileNameMenu lays out that filename's popup. No test runs a real drag loop: the
 * fixture and the header test supply executors that record the offered actions and payload and
 * report a copy.
 */
#include <gtest/gtest.h>

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

#include "RealFilesFixture.h"
#include "browse/DropObject.h"
#include "browse/FileDrag.h"
#include "browse/UriList.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Menus.h"
#include "support/QtTestApp.h"

using namespace canvas;
using namespace forms;
using namespace treeview;

using namespace browse;
using filelisttest::W;

namespace {

// The same format kind is accepted only once. After ClearAll and InitFileList, a file is offered
// only as a uri-list with its space percent-encoded, and a second ClearAll empties both the
// formats and the files.
TEST(DropObject, OffersOnlyTheUriList) {
  testsupport_qt::EnsureApp();
  TDropObject object;
  EXPECT_TRUE(object.AddFormatKind(TDropObject::ftText));
  EXPECT_FALSE(object.AddFormatKind(TDropObject::ftText));
  object.ClearAll();
  object.InitFileList();
  object.AddFile(L"/m/a b.wav");
  EXPECT_EQ(object.EnumFormatEtc(), QStringList{QStringLiteral("text/uri-list")});
  EXPECT_FALSE(object.QueryGetData(QStringLiteral("text/plain")));
  std::unique_ptr<QMimeData> data(object.MakeMimeData());
  EXPECT_EQ(data->formats(), QStringList{QStringLiteral("text/uri-list")});
  EXPECT_EQ(data->data(QStringLiteral("text/uri-list")), "file:///m/a%20b.wav\r\n");
  object.ClearAll();
  EXPECT_TRUE(object.EnumFormatEtc().isEmpty());
  EXPECT_TRUE(object.Files().empty());
}

// Distance is measured from the press point, and reaching the threshold is not enough: (15,0) and
// (9,12) are both exactly 15 away and start nothing, while (16,0) starts the drag. A press starts
// at most one drag, and only the left button arms one.
TEST(DropSource, StartsOncePastTheThreshold) {
  TDropSource source;
  EXPECT_FALSE(source.MouseMove(100, 100, 15)) << "not pressed";
  source.MouseDown(Qt::LeftButton, 0, 0);
  EXPECT_FALSE(source.MouseMove(15, 0, 15));
  EXPECT_FALSE(source.MouseMove(9, 12, 15)) << "exactly 15 away";
  EXPECT_TRUE(source.MouseMove(16, 0, 15));
  EXPECT_FALSE(source.MouseMove(40, 0, 15)) << "once per press";
  source.MouseUp(Qt::LeftButton);
  source.MouseDown(Qt::RightButton, 0, 0);
  EXPECT_FALSE(source.MouseMove(40, 0, 15)) << "the right button arms nothing";
}

class FileDragTest : public filelisttest::RealFilesTest {
 protected:
  static void SetUpTestSuite() { testsupport_qt::EnsureApp(); }
  void SetUp() override {
    RealFilesTest::SetUp();
    tree.show();
    AttachFileDrag(*view, host);
    // Each drag is counted, and its allowed actions, uri-list bytes and formats are kept for the
    // test.
    tree.DragExecutor = [this](QDrag& drag, Qt::DropActions actions) {
      ++drags;
      allowed = actions;
      uris = drag.mimeData()->data(QStringLiteral("text/uri-list")).toStdString();
      formats = drag.mimeData()->formats();
      return Qt::CopyAction;
    };
  }
  // Sends the event straight to the viewport, with the global position mapped from the viewport
  // point.
  void Send(QEvent::Type type, QPoint pos, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent e(type, QPointF(pos), QPointF(tree.viewport()->mapToGlobal(pos)), button, buttons,
                  Qt::NoModifier);
    QApplication::sendEvent(tree.viewport(), &e);
  }
  // Presses 20 pixels in from the row's left edge at its vertical middle, moves 40 pixels down
  // with the left button held, then releases there.
  void DragRow(int index) {
    TRect r = tree.GetDisplayRect(Node(index));
    QPoint from(r.Left + 20, (r.Top + r.Bottom) / 2);
    Send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Send(QEvent::MouseMove, from + QPoint(0, 40), Qt::NoButton, Qt::LeftButton);
    Send(QEvent::MouseButtonRelease, from + QPoint(0, 40), Qt::LeftButton, Qt::NoButton);
  }

  int drags = 0;
  Qt::DropActions allowed;
  std::string uris;
  QStringList formats;
};

// A drag carries only the selected files that exist and allows a copy alone; its status gives the
// file count. When the selection holds only a missing file, no drag starts and nothing is posted,
// so drags stays at 1.
TEST_F(FileDragTest, DragsTheExistingSelectedFilesAsACopy) {
  Rows({"d0.wav", "gone.wav", "d2 \xE9.wav", "d3.wav"}, {"gone.wav"});
  Select({0, 1, 2});
  DragRow(0);
  ASSERT_EQ(drags, 1);
  EXPECT_EQ(allowed, Qt::DropActions(Qt::CopyAction));
  EXPECT_EQ(formats, QStringList{QStringLiteral("text/uri-list")});
  EXPECT_EQ(uris, "file://" + a + "d0.wav\r\nfile://" + a + "d2%20%E9.wav\r\n");
  ASSERT_FALSE(host.notices.empty());
  EXPECT_EQ(host.notices.back().text, L"Dragging 2 files; drop copies, ESC aborts");
  EXPECT_EQ(host.notices.back().kind, 0);
  EXPECT_EQ(host.notices.back().ms, 3500);

  // Only the missing file: no drag, no status.
  tree.ClearSelection();
  host.notices.clear();
  Select({1});
  DragRow(1);
  EXPECT_EQ(drags, 1);
  EXPECT_TRUE(host.notices.empty());
}

// With no stream path set, the move starts nothing. Once a path is set, from the press at (5,5),
// (20,5) is exactly 15 away and starts nothing, (21,5) is 16 away and starts the drag, and a
// further move in the same press starts no second one.
TEST_F(FileDragTest, HeaderLabelDragsThePlayingFile) {
  Rows({"play.wav"});
  QObject label;
  int runs = 0;
  std::string carried;
  Qt::DropActions offered;
  HeaderFileDrag drag(label, host, [&](QDrag& d, Qt::DropActions actions) {
    ++runs;
    offered = actions;
    carried = d.mimeData()->data(QStringLiteral("text/uri-list")).toStdString();
    return Qt::CopyAction;
  });
  drag.MouseDown(Qt::LeftButton, 5, 5);
  EXPECT_FALSE(drag.MouseMove(40, 40)) << "nothing playing";
  host.streamPath = W(a + "play.wav");
  drag.MouseUp(Qt::LeftButton);
  drag.MouseDown(Qt::LeftButton, 5, 5);
  EXPECT_FALSE(drag.MouseMove(20, 5));
  EXPECT_TRUE(drag.MouseMove(21, 5));
  EXPECT_FALSE(drag.MouseMove(60, 5));
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(offered, Qt::DropActions(Qt::CopyAction));
  EXPECT_EQ(carried, "file://" + a + "play.wav\r\n");
}

// Item 0 is bound to the given browse action, so clicking it runs that action; the hint at index 4
// is disabled. Building again with no actions still gives eight items, so each build replaces the
// items.
TEST(HeaderFileNameMenu, ItemsInGroups) {
  testsupport_qt::EnsureApp();
  TPopupMenu menu(nullptr);
  TAction browse(static_cast<TComponent*>(nullptr));
  int browsed = 0;
  browse.OnExecute = [&](TObject*) { ++browsed; };
  BuildHeaderFileNameMenu(menu, {&browse, nullptr, nullptr});
  std::vector<std::wstring> captions;
  for (int i = 0; i < menu.Items()->Count(); ++i) captions.push_back(menu.Items()->Items(i)->Caption());
  EXPECT_EQ(captions, (std::vector<std::wstring>{L"&Browse to file location", L"Show in &Explorer",
                                                 L"Show folder in E&xplorer", L"-",
                                                 L"You can click this filename.",
                                                 L"You can drag and drop this filename.", L"-",
                                                 L"Dismiss"}));
  EXPECT_EQ(menu.Items()->Items(0)->Action(), &browse);
  EXPECT_FALSE(menu.Items()->Items(4)->Enabled());
  menu.Items()->Items(0)->Click();
  EXPECT_EQ(browsed, 1);
  BuildHeaderFileNameMenu(menu, {});
  EXPECT_EQ(menu.Items()->Count(), 8) << "built anew, not appended";
}

}  // namespace
