/*
 * Tests TranslateControls and TranslateActions against a lookup backed by a map keyed by (section,
 * key). Node stands in for a control tree and records which setters ran: captions, hints and
 * show-hint flags. Action does the same for actions. MainTexts gives both tests one "Main"
 * section. In it a tag's number, written as text, is its caption key, and "<tag>.Hint" is its hint
 * key.
 */
#include "i18n/Translate.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <memory>
#include <utility>

using namespace i18n;

namespace {

using i18n::ControlKind;

// Get returns kMissingText for an absent pair, so an unset key differs from a text that is empty.
// HasKey tells these apart: "1011.Hint" maps to L"" yet HasKey is true.
class MapLookup : public i18n::TextLookup {
 public:
  std::map<std::pair<std::wstring, std::wstring>, std::wstring> texts;
  std::wstring Get(const std::wstring& s, const std::wstring& k) const override {
    auto it = texts.find({s, k});
    return it == texts.end() ? i18n::kMissingText : it->second;
  }
  bool HasKey(const std::wstring& s, const std::wstring& k) const override {
    return texts.count({s, k}) != 0;
  }
};

struct Node : i18n::TranslatableNode {
  Node(ControlKind k, int t, std::wstring c = L"orig") : kind(k), tag(t), caption(std::move(c)) {}
  ControlKind kind;
  int tag;
  std::wstring caption;
  // "-" marks that SetHint never ran.
  std::wstring hint = L"-";
  int showHint = -1;  // -1 untouched
  std::vector<std::unique_ptr<Node>> children;

  Node& Add(ControlKind k, int t) {
    children.push_back(std::make_unique<Node>(k, t));
    return *children.back();
  }
  ControlKind Kind() const override { return kind; }
  int Tag() const override { return tag; }
  std::size_t ChildCount() const override { return children.size(); }
  TranslatableNode* Child(std::size_t i) override { return children[i].get(); }
  void SetCaption(const std::wstring& t) override { caption = t; }
  void SetHint(const std::wstring& t) override { hint = t; }
  // Stores 1 or 0, so a -1 left in showHint proves SetShowHint was never called.
  void SetShowHint(bool s) override { showHint = s ? 1 : 0; }
};

// Key 7 matches the form's tag in the tests. 1002 has no hint entry, and 1011's hint is present
// but empty.
MapLookup MainTexts() {
  MapLookup m;
  m.texts[{L"Main", L"7"}] = L"Window";
  m.texts[{L"Main", L"1009"}] = L"Dim";
  m.texts[{L"Main", L"1009.Hint"}] = L"Lower the volume";
  m.texts[{L"Main", L"1002"}] = L"Play";
  m.texts[{L"Main", L"1011"}] = L"Browser";
  m.texts[{L"Main", L"1011.Hint"}] = L"";
  return m;
}

// Each case checks a child's caption, hint and show flag. For example, Label -1009 gets "Dim", the
// hint and showHint 1, while Button -1009 gets an empty caption but the same hint. CheckBox -1002
// has no hint key, so its hint stays "-" and showHint is 0. GroupBox 4242 has no key, so its
// caption becomes kMissingText.
TEST(TranslateControls, CaptionsByKindAndSignOfTag) {
  const MapLookup texts = MainTexts();
  struct Case {
    ControlKind kind;
    int tag;
    std::wstring caption;
    std::wstring hint;
    int showHint;
  } cases[] = {
      {ControlKind::Label, -1009, L"Dim", L"Lower the volume", 1},
      {ControlKind::Button, -1009, L"", L"Lower the volume", 1},
      {ControlKind::SpeedButton, 1009, L"Dim", L"Lower the volume", 1},
      {ControlKind::CheckBox, -1002, L"", L"-", 0},
      {ControlKind::Panel, 1002, L"Play", L"-", 0},
      {ControlKind::TabSheet, 1011, L"Browser", L"", 1},  // an empty hint is still a hint
      {ControlKind::Other, 1009, L"orig", L"Lower the volume", 1},
      {ControlKind::GroupBox, 4242, i18n::kMissingText, L"-", 0},
      {ControlKind::Label, 0, L"orig", L"-", -1},  // untagged: untouched
      {ControlKind::Label, INT_MIN, i18n::kMissingText, L"-", 0},
  };
  // A fresh form per case keeps one case's setters from leaking into the next.
  for (const Case& c : cases) {
    Node form(ControlKind::Form, 7);
    Node& child = form.Add(c.kind, c.tag);
    i18n::TranslateControls(texts, L"Main", form);
    // Labels any failure below with the case's tag.
    SCOPED_TRACE(c.tag);
    EXPECT_EQ(form.caption, L"Window");
    EXPECT_EQ(child.caption, c.caption);
    EXPECT_EQ(child.hint, c.hint);
    EXPECT_EQ(child.showHint, c.showHint);
  }
}

// The untagged form and panel keep their captions, yet their tagged descendants two levels down
// are still translated.
TEST(TranslateControls, UntaggedFormKeepsTitleAndNestedContainersAreWalked) {
  const MapLookup texts = MainTexts();
  Node form(ControlKind::Form, 0, L"Quorvel");
  Node& panel = form.Add(ControlKind::Panel, 0);  // untagged container
  Node& inner = panel.Add(ControlKind::Panel, 1002);
  Node& deep = inner.Add(ControlKind::Button, 1009);
  i18n::TranslateControls(texts, L"Main", form);
  EXPECT_EQ(form.caption, L"Quorvel");
  EXPECT_EQ(panel.caption, L"orig");
  EXPECT_EQ(inner.caption, L"Play");
  EXPECT_EQ(deep.caption, L"Dim");
  EXPECT_EQ(deep.showHint, 1);
}

struct Action : i18n::TranslatableAction {
  explicit Action(int t) : tag(t) {}
  int tag;
  std::wstring caption = L"orig", hint = L"orig";
  int Tag() const override { return tag; }
  void SetCaption(const std::wstring& t) override { caption = t; }
  void SetHint(const std::wstring& t) override { hint = t; }
};

TEST(TranslateActions, PositiveTagsOnlyAndMissingHintShowsMarker) {
  const MapLookup texts = MainTexts();
  Action dim(1009), play(1002), negative(-1009), none(0);
  // The trailing nullptr is part of the input, and the test expects it to be passed over.
  i18n::TranslateActions(texts, L"Main", {&dim, &play, &negative, &none, nullptr});
  EXPECT_EQ(dim.caption, L"Dim");
  EXPECT_EQ(dim.hint, L"Lower the volume");
  EXPECT_EQ(play.caption, L"Play");
  // There is no "1002.Hint", and an action's hint becomes kMissingText.
  EXPECT_EQ(play.hint, i18n::kMissingText);
  EXPECT_EQ(negative.caption, L"orig");
  EXPECT_EQ(none.caption, L"orig");
}

}  // namespace
