// Captions and hints by tag on real widgets.
#include <map>

#include <QCheckBox>

#include "platform/forms/ActnList.h"
#include "platform/forms/FormsTestApp.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/Translation.h"

using namespace forms;

using namespace formstest;

namespace {

// Answers lookups from a fixed map. Each Get checks that it was asked for the "Main" section, so
// passing the wrong section fails the test.
class FakeTexts : public i18n::TextLookup {
 public:
  // Keys are tags written as decimal text, and a ".Hint" suffix holds the hint. 1009 has a hint
  // entry and 1008 has none, so both hint paths are covered.
  std::map<std::wstring, std::wstring> texts = {
      {L"1002", L"Play"},     {L"1002.Hint", L"Play hint"}, {L"1008", L"Rescan"},
      {L"1009", L"Dim"},      {L"1009.Hint", L"Dim hint"},  {L"1011", L"Browser"},
      {L"77", L"Main title"},
  };
  std::wstring Get(const std::wstring& section, const std::wstring& key) const override {
    EXPECT_EQ(section, L"Main");
    auto it = texts.find(key);
    // An unknown key yields i18n::kMissingText rather than an empty string. The action test relies
    // on this to see a missing hint written through.
    return it == texts.end() ? i18n::kMissingText : it->second;
  }
  bool HasKey(const std::wstring&, const std::wstring& key) const override {
    return texts.count(key) != 0;
  }
};

}  // namespace

// The form's own tag sets its window title. A negative tag such as -1009 still reads key 1009: the
// label takes the caption, the speed button stays captionless, and both take the hint. A tab sheet
// sets its page control's tab text. Children of an untagged panel are translated, as is a plain Qt
// widget tagged through SetPlainTag.
TEST(Translation, ControlsByTag) {
  FakeTexts texts;
  TForm form;
  form.Tag = 77;
  auto* label = new TLabel(&form);
  label->Tag = -1009;
  auto* button = new TSpeedButton(&form);
  button->Tag = -1009;
  button->SetCaption(L"design");
  auto* pc = new TPageControl(&form);
  auto* sheet = new TTabSheet(pc);
  sheet->Tag = 1011;
  auto* untagged = new TPanel(&form);
  auto* nested = new TLabel(untagged);
  nested->Tag = 1002;
  auto* check = new QCheckBox;
  untagged->InsertPlain(check);
  forms::SetPlainTag(check, 1008);
  auto* noHint = new TButton(&form);
  noHint->Tag = 1008;
  // ShowHint is switched on first so the test can see that a key without a ".Hint" entry turns it
  // off.
  noHint->SetShowHint(true);

  forms::TranslateControls(texts, L"Main", &form);

  EXPECT_EQ(form.windowTitle(), QStringLiteral("Main title"));
  EXPECT_EQ(label->Caption(), L"Dim");
  EXPECT_EQ(label->text(), QStringLiteral("Dim"));
  EXPECT_EQ(button->Caption(), L"") << "a negative tag keeps a button icon-only";
  for (TControl* c : {static_cast<TControl*>(label), static_cast<TControl*>(button)}) {
    EXPECT_EQ(c->Hint(), L"Dim hint");
    EXPECT_TRUE(c->ShowHint());
  }
  EXPECT_EQ(pc->tabText(sheet->PageIndex()), QStringLiteral("Browser"));
  EXPECT_EQ(nested->Caption(), L"Play") << "children of an untagged panel";
  EXPECT_EQ(check->text(), QStringLiteral("Rescan"));
  EXPECT_EQ(noHint->text(), QStringLiteral("Rescan"));
  EXPECT_FALSE(noHint->ShowHint()) << "no hint text: no hint shown";
}

// Only positive tags are translated for actions. -1002 keeps "keep" even though key 1002 exists.
// 1008 has no hint entry, so its hint becomes kMissingText.
TEST(Translation, ActionsWithPositiveTags) {
  FakeTexts texts;
  TActionList list(nullptr);
  auto* play = new TAction(&list);
  play->Tag = 1002;
  auto* rescan = new TAction(&list);
  rescan->Tag = 1008;
  auto* untouched = new TAction(&list);
  untouched->Tag = -1002;
  untouched->SetCaption(L"keep");

  forms::TranslateActions(texts, L"Main", &list);
  EXPECT_EQ(play->Caption(), L"Play");
  EXPECT_EQ(play->Hint(), L"Play hint");
  EXPECT_EQ(rescan->Caption(), L"Rescan");
  EXPECT_EQ(rescan->Hint(), i18n::kMissingText);
  EXPECT_EQ(untouched->Caption(), L"keep");
}
