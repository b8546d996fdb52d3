// The folder tree frame on a temporary folder tree: a recording host, a
// fixed mount table, storages in a temporary data folder and the location
// events the frame fired.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "browse/BrowserFrame.h"
#include "core/TextCodec.h"
#include "platform/shell/ShellFolder.h"
#include "storage/CacheStorages.h"
#include "storage/ConfigStorage.h"
#include "support/TestSupport.h"

using namespace core;
using namespace storage;

namespace browsetest {

// Turns a file name given as bytes into the wide string the frame uses, so test paths with bytes
// that are not UTF-8, such as "caf\xE9", compare equal to the frame's paths.
inline std::wstring W(const std::string& bytes) { return text::FileNameToWide(bytes); }

// Host stub that records what the frame asks of the main window: each notification is appended to
// notes, and StopPlayback and FreeStreams only count their calls. The stream path, hovered control
// and keyboard modifiers are simply whatever the test last set.
class RecordingHost : public browse::BrowseHost {
 public:
  struct Note {
    int kind;
    std::wstring text;
    int ms;
  };
  std::vector<Note> notes;
  std::wstring streamPath;
  int stops = 0;
  int frees = 0;
  Qt::KeyboardModifiers modifiers;
  QObject* hovered = nullptr;

  bool PlayFile(const std::wstring&, int, int, double) override { return true; }
  std::wstring CurrentStreamPath() const override { return streamPath; }
  uint32_t CurrentStreamState() const override { return 0; }
  void ShowNotification(int kind, const std::wstring& text, int ms) override {
    notes.push_back({kind, text, ms});
  }
  void PushActionFrontAndRun(int) override {}
  void StopPlayback() override { ++stops; }
  void FreeStreams() override { ++frees; }
  QObject* HoveredControl() const override { return hovered; }
  void SetHoveredControl(QObject* c) override { hovered = c; }
  Qt::KeyboardModifiers QueryKeyboardModifiers() const override { return modifiers; }
};

// Mount source whose Read returns the text field as the mount table. It starts with one root
// mount; tests append or replace lines so that volumes appear or vanish the next time a watcher
// polls.
class FixtureMounts : public shell::MountSource {
 public:
  std::string text = "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n";
  std::string Read() const override { return text; }
};

class BrowserTest : public ::testing::Test {
 protected:
  // Makes a "home" folder and a "data" folder under the temporary directory and opens both
  // storages on the data folder. Home becomes the environment's home, with the user folders parsed
  // from an empty text, so they follow from home alone. The frame is made later by MakeFrame,
  // which lets tests create folders first.
  void SetUp() override {
    root = tmp.path() + "/home";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(tmp.path() + "/data");
    ASSERT_TRUE(config.Open(W(tmp.path() + "/data/")));
    ASSERT_TRUE(content.Open(W(tmp.path() + "/data/")));
    env.home = W(root);
    env.xdg = shell::ParseUserDirs("", env.home);
    env.mounts = &mounts;
  }
  void TearDown() override {
    // The frame goes first because its deps point at the storages that are closed next.
    frame.reset();
    content.Close();
    config.Close();
  }

  // Creates folders (and their parents) under the root.
  void Folders(std::initializer_list<std::string> names) {
    for (const std::string& n : names) std::filesystem::create_directories(root + "/" + n);
  }

  // The frame over the root as home, default sections.
  void MakeFrame() {
    // The fixture owns the enumerator because deps hold only its raw pointer, so it has to outlive
    // the frame.
    enumerator = std::make_unique<shell::PosixFolderEnumerator>(env);
    browse::BrowserDeps deps;
    deps.host = &host;
    deps.config = &config;
    deps.userContent = &content;
    deps.enumerator = enumerator.get();
    deps.folders = browse::SectionFolders::FromEnvironment(env);
    deps.home = env.home;
    frame = std::make_unique<browse::TfmeBrowser>(nullptr, deps);
    frame->resize(300, 600);
    frame->ResetNodeConfig();
    // Attached after construction and the node config reset, so events holds every LocationEvent
    // from the first navigation on; nothing is navigated here.
    frame->OnLocation = [this](const browse::LocationEvent& e) { events.push_back(e); };
  }

  std::wstring Root(const std::string& rest = "") const { return W(root + rest); }

  // Captions of parent's direct children in tree order; a null parent gives the top-level
  // sections. With visibleOnly, hidden nodes such as dot folders are skipped.
  std::vector<std::wstring> Captions(treeview::Node* parent, bool visibleOnly = true) {
    std::vector<std::wstring> out;
    treeview::TreeView* t = frame->vtFolders;
    for (treeview::Node* n = t->GetFirstChild(parent); n; n = t->GetNextSibling(n))
      if (!visibleOnly || t->IsVisible(n)) out.push_back(Data(n)->caption);
    return out;
  }

  treeview::Node* Child(treeview::Node* parent, const std::wstring& caption) {
    treeview::TreeView* t = frame->vtFolders;
    for (treeview::Node* n = t->GetFirstChild(parent); n; n = t->GetNextSibling(n))
      if (Data(n)->caption == caption) return n;
    return nullptr;
  }

  browse::FolderNodeData* Data(treeview::Node* node) { return frame->Data(node); }

  // The first node whose path is path, searched without creating children.
  treeview::Node* NodeByPath(const std::wstring& path) {
    treeview::TreeView* t = frame->vtFolders;
    // Walks with the NoInit calls so the search itself never initialises nodes or lists folders;
    // nodes not marked valid are skipped.
    for (treeview::Node* n = t->GetFirstNoInit(); n; n = t->GetNextNoInit(n))
      if (Data(n)->valid && Data(n)->path == path) return n;
    return nullptr;
  }

  // Paths of recorded events of one kind, in firing order; by default only location changes, not
  // selection changes.
  std::vector<std::wstring> LocationPaths(int kind = browse::LocationEvent::kLocation) const {
    std::vector<std::wstring> out;
    for (const auto& e : events)
      if (e.kind == kind) out.push_back(e.path);
    return out;
  }

  testsupport::TempDir tmp;
  std::string root;
  FixtureMounts mounts;
  shell::ShellEnvironment env;
  std::unique_ptr<shell::PosixFolderEnumerator> enumerator;
  Database::ConfigStorage config;
  Database::UserContentStorage content;
  RecordingHost host;
  std::vector<browse::LocationEvent> events;
  std::unique_ptr<browse::TfmeBrowser> frame;
};

}  // namespace browsetest
