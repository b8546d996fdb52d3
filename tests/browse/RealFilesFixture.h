// Rows of real files in a temporary folder on a file list view, for the
// commands that act on the selected rows' files.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "FileListFixture.h"
#include "browse/FileListCells.h"
#include "core/TextCodec.h"
#include "i18n/TextLookup.h"
#include "support/TestSupport.h"

using namespace core;
using namespace treeview;
using namespace config;
using namespace audio;

namespace filelisttest {

using namespace browse;

inline std::wstring W(const std::string& bytes) { return text::FileNameToWide(bytes); }

inline bool Exists(const std::string& path) {
  return std::filesystem::exists(std::filesystem::symlink_status(path));
}

// Gives "section.key", so tests see which text was asked for.
class TextsFake : public i18n::TextLookup {
 public:
  std::wstring Get(const std::wstring& section, const std::wstring& key) const override {
    return section + L"." + key;
  }
  bool HasKey(const std::wstring&, const std::wstring&) const override { return true; }
};

// Rows of real files in folder A of a temporary tree; B is the paste target.
class RealFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int i = 0; i < fcColumnCount; ++i) tree.Header().AddColumn(L"", 60);
    tree.Header().MainColumn = fcFileName;
    tree.TreeOptions.SelectionOptions += treeview::toMultiSelect;
    tree.OptionsChanged();
    tree.resize(600, 300);
    std::filesystem::create_directories(dir.File("A"));
    std::filesystem::create_directories(dir.File("B"));
    a = dir.File("A") + "/";
    b = dir.File("B");
    FileListViewDeps deps;
    deps.fileList = &list;
    deps.relist = [this] { ++relists; };
    view = std::make_unique<FileListView>(tree, host, deps);
    host.view = view.get();
  }

  // One row per name; names listed as "-" are rows whose file is missing.
  void Rows(const std::vector<std::string>& names, const std::vector<std::string>& missing = {}) {
    std::vector<FileListData> rows;
    for (const std::string& name : names) {
      bool gone = std::find(missing.begin(), missing.end(), name) != missing.end();
      if (!gone) std::ofstream(a + name, std::ios::binary) << "bytes of " << name;
      FileListData row;
      row.SetFileInfo(W(a), W(name), 100);
      row.cid = hashing::MakePathKey(row.GetFullPath());
      rows.push_back(row);
    }
    filelisttest::Fill(list, rows);
    filelisttest::List(*view, list);
  }
  treeview::Node* Node(int index) {
    for (treeview::Node* n = tree.GetFirst(); n; n = tree.GetNext(n))
      if (int(n->Index) == index) return n;
    return nullptr;
  }
  void Select(std::initializer_list<int> indexes) {
    tree.ClearSelection();
    for (int i : indexes) tree.SetSelected(Node(i), true);
  }

  testsupport::TempDir dir;
  std::string a, b;
  treeview::TreeView tree;
  filelisttest::RecordingHost host;
  SharedFileList list;
  TextsFake texts;
  std::unique_ptr<FileListView> view;
  int relists = 0;
};

}  // namespace filelisttest
