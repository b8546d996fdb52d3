/*
 * Checks FileMask matching against a table, then runs the select-by-mask dialog modally against a
 * file list view and a config store opened in a temporary folder. RunDialog starts a 5 ms timer
 * before SelectFilesByMask blocks in the modal loop. The first tick that finds a visible
 * TfrmFileSelect as the active modal widget records its caption and starting mask and hands the
 * form to the test's input; the done flag keeps later ticks from acting again. SelectFilesByMask
 * returns the number of rows whose selection changed, and the tests read the stored mask and
 * options back from config.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <functional>

#include "FileListFixture.h"
#include "browse/FileListCells.h"
#include "browse/FileSelectForm.h"
#include "core/TextCodec.h"
#include "platform/forms/FormsTestApp.h"
#include "storage/ConfigKeys.h"
#include "storage/ConfigStorage.h"
#include "support/TestSupport.h"

using namespace core;
using namespace treeview;
using namespace storage;
using namespace audio;

using namespace browse;
using filelisttest::Row;

namespace {

TEST(FileMask, MatchTable) {
  struct Case {
    const wchar_t* mask;
    FileMask::Case sensitivity;
    const wchar_t* name;
    bool matches;
  };
  const auto in = FileMask::Case::Insensitive;
  const auto cs = FileMask::Case::Sensitive;
  // Per the table, plain letters and ? match anywhere in a name ("kick" in "a kick.wav", "?" in
  // "Snare.aif"), while "*.wav" must reach the end of the name. Case-insensitive matching also
  // folds accented letters.
  const Case cases[] = {
      {L"*.wav", in, L"KICK.WAV", true},      {L"*.wav", cs, L"KICK.WAV", false},
      {L"*.wav", in, L"a.wav.txt", false},    {L"kick", in, L"Kick_01.wav", true},
      {L"kick", cs, L"Kick_01.wav", false},   {L"kick", cs, L"a kick.wav", true},
      {L"?", in, L"x", true},                 {L"?", in, L"Snare.aif", true},
      {L"k?ck", in, L"big KICK.wav", true},   {L"*", in, L"anything", true},
      {L"\u00E9t\u00E9", in, L"\u00C9T\u00C9.wav", true},
  };
  for (const Case& c : cases) {
    // On failure the message names the mask and the name, converted to UTF-8.
    EXPECT_EQ(FileMask(c.mask, c.sensitivity).Matches(c.name), c.matches)
        << text::WideToUtf8(c.mask) << " / " << text::WideToUtf8(c.name);
  }
}

class FileSelectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // An assertion failure in SetUp stops the test before the view or the dialog are built.
    ASSERT_TRUE(config.Open(text::FileNameToWide(dir.path())));
    for (int i = 0; i < fcColumnCount; ++i) tree.Header().AddColumn(L"", 60);
    tree.TreeOptions.SelectionOptions += treeview::toMultiSelect;
    tree.OptionsChanged();
    FileListViewDeps deps;
    deps.fileList = &list;
    view = std::make_unique<FileListView>(tree, host, deps);
    host.view = view.get();
    // Rows by index: 0 Kick_01.wav, 1 snare.aif, 2 hat.wav, 3 kick.mp3.
    filelisttest::Fill(list, {Row(L"Kick_01.wav"), Row(L"snare.aif"), Row(L"hat.wav"),
                              Row(L"kick.mp3")});
    filelisttest::List(*view, list);
  }
  treeview::Node* Node(int index) {
    for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n))
      if (int(n->Index) == index) return n;
    return nullptr;
  }
  // Selected row indexes in tree order, which the tests compare against sorted vectors.
  std::vector<int> SelectedRows() {
    std::vector<int> rows;
    for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n))
      if (tree.Selected(n)) rows.push_back(int(n->Index));
    return rows;
  }
  // Runs the dialog; `input` acts on it once it is up.
  int RunDialog(int mode, std::function<void(TfrmFileSelect&)> input) {
    QTimer timer;
    bool done = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
      auto* form = dynamic_cast<TfrmFileSelect*>(QApplication::activeModalWidget());
      // Ticks before the dialog is up, or after the input has run once, do nothing.
      if (done || !form || !form->isVisible()) return;
      done = true;
      seen = form;
      caption = form->windowTitle();
      maskAtStart = form->edMask->Text();
      input(*form);
    });
    timer.start(5);
    return SelectFilesByMask(*view, mode, config);
  }
  void Type(TfrmFileSelect& form, const QString& text) {
    // Selecting all first makes the typed text replace the whole mask.
    form.edMask->selectAll();
    QTest::keyClicks(form.edMask, text);
  }

  testsupport::TempDir dir;
  Database::ConfigStorage config;
  treeview::TreeView tree;
  filelisttest::RecordingHost host;
  SharedFileList list;
  std::unique_ptr<FileListView> view;
  TfrmFileSelect* seen = nullptr;
  QString caption;
  std::wstring maskAtStart;
};

TEST_F(FileSelectTest, FormLayout) {
  TfrmFileSelect form(nullptr, config);
  EXPECT_EQ(form.width(), 506);
  EXPECT_EQ(form.height(), 115);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Select files"));
  EXPECT_EQ(form.edMask->Text(), L"*");
  // The clear button is disabled while the mask is the default "*", is enabled once the mask
  // changes, and clicking it restores "*".
  EXPECT_FALSE(form.btnClearMask->isEnabled());
  EXPECT_EQ(form.btnClearMask->Name(), L"btnClearMask");
  EXPECT_EQ(form.btnClearMask->text(), QStringLiteral("\u00D7"));
  EXPECT_EQ(form.chkCaseSensitive->text(), QStringLiteral("&Case Sensitive"));
  EXPECT_EQ(form.chkRegExp->text(), QStringLiteral("Re&gular Expression"));
  EXPECT_TRUE(form.chkRegExp->isHidden());
  EXPECT_EQ(form.btnOk->text(), QStringLiteral("OK"));
  EXPECT_EQ(form.btnClose->text(), QStringLiteral("Cancel"));
  form.edMask->SetText(L"*.wav");
  EXPECT_TRUE(form.btnClearMask->isEnabled());
  form.btnClearMask->Click();
  EXPECT_EQ(form.edMask->Text(), L"*");
  form.SetMode(2);
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Deselect files"));
}

TEST_F(FileSelectTest, SelectAddsToTheSelectionWithoutMovingTheFocus) {
  // Row 1 is already selected and the focus is on row 3. "*.wav" newly selects rows 0 and 2, so
  // the count is 2, and snare.aif keeps its earlier selection.
  tree.SetSelected(Node(1), true);
  tree.SetFocusedNode(Node(3));
  host.plays.clear();
  const int changed = RunDialog(1, [&](TfrmFileSelect& form) {
    Type(form, QStringLiteral("*.wav"));
    QTest::keyClick(form.edMask, Qt::Key_Return);
  });
  EXPECT_EQ(caption, QStringLiteral("Select files"));
  EXPECT_EQ(changed, 2);
  EXPECT_EQ(SelectedRows(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(tree.FocusedNode(), Node(3));
  EXPECT_TRUE(host.plays.empty());
  EXPECT_EQ(config.Get(config_keys::kSelectMask), L"*.wav");

  // Without case sensitivity "kick" finds both kicks; Alt+C makes it exact.
  tree.ClearSelection();
  EXPECT_EQ(RunDialog(1, [&](TfrmFileSelect& form) {
              EXPECT_EQ(form.edMask->Text(), L"*.wav") << "the select mask is remembered";
              Type(form, QStringLiteral("kick"));
              // Alt+C toggles the case checkbox once and leaves the focus in the edit; keypad plus
              // then confirms the dialog.
              QTest::keyClick(form.edMask, Qt::Key_C, Qt::AltModifier);
              EXPECT_TRUE(form.chkCaseSensitive->Checked()) << "toggled once";
              EXPECT_EQ(form.focusWidget(), form.edMask);
              QTest::keyClick(form.edMask, Qt::Key_Plus, Qt::KeypadModifier);
            }),
            1);
  // Case-sensitive "kick" no longer matches Kick_01.wav, so only kick.mp3 at index 3 is selected.
  EXPECT_EQ(SelectedRows(), std::vector<int>{3});
  EXPECT_TRUE(config.Get(config_keys::kSelectCaseSensitive));
}

TEST_F(FileSelectTest, CancelStoresTheMaskAndDeselectStartsAtStar) {
  EXPECT_EQ(RunDialog(1, [&](TfrmFileSelect& form) {
              Type(form, QStringLiteral("?"));
              // Alt+R toggles the hidden regular expression checkbox. Escape then cancels, yet the
              // mask and the option are still stored.
              QTest::keyClick(form.edMask, Qt::Key_R, Qt::AltModifier);
              QTest::keyClick(form.edMask, Qt::Key_Escape);
            }),
            0);
  EXPECT_TRUE(SelectedRows().empty());
  EXPECT_EQ(config.Get(config_keys::kSelectMask), L"?");
  EXPECT_TRUE(config.Get(config_keys::kSelectRegExp));

  EXPECT_EQ(RunDialog(1, [&](TfrmFileSelect& form) { form.btnOk->click(); }), 4)
      << "\"?\" matches every name";
  // Mode 2 deselects the four rows that the previous run selected. It opens with "*" instead of
  // the remembered select mask.
  EXPECT_EQ(RunDialog(2, [&](TfrmFileSelect& form) { form.btnOk->click(); }), 4);
  EXPECT_EQ(caption, QStringLiteral("Deselect files"));
  EXPECT_EQ(maskAtStart, L"*");
  EXPECT_TRUE(SelectedRows().empty());
  EXPECT_EQ(config.Get(config_keys::kSelectMask), L"?") << "deselecting keeps the select mask";
}

}  // namespace
