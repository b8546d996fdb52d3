/*
 * Tests for AutoForm and for two standard controls. AutoForm builds its form from the owner-less
 * arguments it is given, tests false and shows nothing when the form's constructor throws, and
 * deletes the form when it leaves scope. The control checks cover a check box caption that keeps
 * its ampersand and the single OnChange an edit fires when its text is set.
 */
#include "platform/forms/AutoForm.h"

#include <gtest/gtest.h>

#include <QTimer>
#include <stdexcept>

#include "FormsTestApp.h"
#include "platform/forms/StdCtrls.h"

using namespace forms;

namespace {

// Its constructor always throws, so an AutoForm of it ends up holding no form.
class ThrowingForm : public TForm {
 public:
  explicit ThrowingForm(TComponent* owner) : TForm(owner) { throw std::runtime_error("no"); }
};

class SmallForm : public TForm {
 public:
  // The counter behind the pointer goes up only in the destructor, so the test can see exactly
  // when AutoForm frees the form.
  SmallForm(TComponent* owner, int* destroyed) : TForm(owner), destroyed_(destroyed) {
    resize(200, 100);
  }
  ~SmallForm() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

TEST(AutoForm, MissingFormShowsNothing) {
  forms::AutoForm<ThrowingForm> form;
  EXPECT_FALSE(form);
  EXPECT_EQ(form.ShowModal(), 0);
}

TEST(AutoForm, ModalCentredOnTheMainFormAndFreed) {
  TForm main;
  main.setGeometry(100, 100, 800, 600);
  Application->SetMainForm(&main);
  int destroyed = 0;
  QPoint centre;
  {
    forms::AutoForm<SmallForm> form(&destroyed);
    ASSERT_TRUE(form);
    // A zero-delay timer runs inside ShowModal's event loop, so the centre is read while the form
    // is up, and the modal result then ends the loop.
    QTimer::singleShot(0, [&] {
      centre = form->frameGeometry().center();
      form->SetModalResult(mrOk);
    });
    EXPECT_EQ(form.ShowModal(), mrOk);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
  // Two pixels of slack allow for rounding when each centre is worked out from its frame.
  EXPECT_LE((centre - main.frameGeometry().center()).manhattanLength(), 2);
  Application->SetMainForm(nullptr);
}

TEST(CheckBox, CaptionTakesNoShortcutOfItsOwn) {
  TForm form;
  auto* box = new TCheckBox(&form);
  box->SetCaption(L"&Case Sensitive");
  // The ampersand stays in the Qt text, and the button registers no shortcut for it.
  EXPECT_EQ(box->text(), QStringLiteral("&Case Sensitive"));
  EXPECT_TRUE(box->shortcut().isEmpty());
  int clicks = 0;
  box->OnClick = [&](TObject*) { ++clicks; };
  box->click();
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(clicks, 1);

  auto* edit = new TEdit(&form);
  int changes = 0;
  edit->OnChange = [&](TObject*) { ++changes; };
  edit->SetText(L"caf\u00E9");
  EXPECT_EQ(edit->Text(), L"caf\u00E9");
  EXPECT_EQ(changes, 1);
}

}  // namespace
