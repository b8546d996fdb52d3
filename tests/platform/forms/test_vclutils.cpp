// Window and form utilities.
#include <dlfcn.h>

#include <atomic>
#include <cmath>

#include <QFontDatabase>

#include "platform/forms/FormsTestApp.h"
#include "platform/forms/Menus.h"
#include "platform/forms/StdCtrls.h"
#include "platform/forms/VclUtils.h"
#include "support/TestSupport.h"

using namespace canvas;
using namespace forms;
using namespace threads;

using namespace formstest;

// AutoFreeze disables updates only on a visible widget. On a hidden panel it reports Frozen()
// false and leaves updates alone. In both cases updates are enabled again once the scope ends.
TEST(VclUtils, FreezeLeavesHiddenWidgetsAlone) {
  TForm form;
  auto* panel = new TPanel(&form);
  {
    forms::AutoFreeze freeze(panel);
    EXPECT_FALSE(freeze.Frozen());
    EXPECT_TRUE(panel->updatesEnabled());
  }
  EXPECT_TRUE(panel->updatesEnabled());

  form.Show();
  {
    forms::AutoFreeze freeze(panel);
    EXPECT_TRUE(freeze.Frozen());
    EXPECT_FALSE(panel->updatesEnabled());
  }
  EXPECT_TRUE(panel->updatesEnabled());
  form.Hide();
}

// SafeSetFocus returns false for null, for a widget whose form is not shown, and for a disabled
// widget. It returns true only once the widget is shown and enabled.
TEST(VclUtils, SafeSetFocusRefusesWhatCannotTakeIt) {
  TForm form;
  auto* button = new TButton(&form);
  EXPECT_FALSE(SafeSetFocus(static_cast<QWidget*>(nullptr)));
  EXPECT_FALSE(SafeSetFocus(button)) << "not shown";
  form.Show();
  button->SetEnabled(false);
  EXPECT_FALSE(SafeSetFocus(button));
  button->SetEnabled(true);
  EXPECT_TRUE(SafeSetFocus(button));
  form.Hide();
}

// PrepareBitmap returns whether it created or changed the bitmap. A resize keeps the same object.
// The optional fifth argument picks the pixel format by bit depth.
TEST(VclUtils, PrepareBitmap) {
  std::unique_ptr<forms::TBitmap> bmp;
  // A view that has no size before its first show still gets its bitmap.
  EXPECT_TRUE(forms::PrepareBitmap(bmp, 0, 0, true));
  ASSERT_TRUE(bmp);
  EXPECT_EQ(bmp->Width(), 0);

  EXPECT_TRUE(forms::PrepareBitmap(bmp, 64, 32, true));
  forms::TBitmap* kept = bmp.get();
  EXPECT_FALSE(forms::PrepareBitmap(bmp, 64, 32, true)) << "same size: nothing changed";
  EXPECT_EQ(bmp.get(), kept);
  EXPECT_TRUE(forms::PrepareBitmap(bmp, 64, 48, true));
  EXPECT_EQ(bmp.get(), kept);
  EXPECT_EQ(bmp->Image().size(), QSize(64, 48));

  // The call with -1, -1 and false replaces the object with a new one that ends up 0 by 0.
  EXPECT_TRUE(forms::PrepareBitmap(bmp, -1, -1, false));
  EXPECT_NE(bmp.get(), kept);
  EXPECT_EQ(bmp->Width(), 0);
  EXPECT_EQ(bmp->Height(), 0);

  // Too wide to allocate: a clear false, and asking again tries again.
  EXPECT_FALSE(forms::PrepareBitmap(bmp, 100000000, 1, true));
  // A failed allocation leaves a bitmap that is invalid and of width zero. Nothing remembers the
  // failure, so the next call allocates again.
  EXPECT_FALSE(bmp->Valid());
  EXPECT_EQ(bmp->Width(), 0) << "no pixels, no size";
  EXPECT_FALSE(forms::PrepareBitmap(bmp, 100000000, 1, true));
  EXPECT_TRUE(forms::PrepareBitmap(bmp, 0, 0, true)) << "an empty size is valid again";
  EXPECT_TRUE(bmp->Valid());

  // Each pair gives a bit depth and the format it must produce. 7 is not a listed depth and ends
  // up premultiplied ARGB32, like 32.
  const std::pair<int, QImage::Format> formats[] = {{8, QImage::Format_Indexed8},
                                                    {16, QImage::Format_RGB16},
                                                    {24, QImage::Format_RGB888},
                                                    {32, QImage::Format_ARGB32_Premultiplied},
                                                    {7, QImage::Format_ARGB32_Premultiplied}};
  for (const auto& [bits, format] : formats) {
    EXPECT_TRUE(forms::PrepareBitmap(bmp, 4, 4, false, bits));
    EXPECT_EQ(bmp->Image().format(), format) << bits;
  }
}

// SetPngResourceRoot points lookups at the temp folder, with each name used as a file name under
// it. The root is reset to ":/png/" at the end so later tests read the built-in resources. A null
// image, an empty name, a missing file or an undecodable file all return false, and a failed load
// keeps the earlier 3 by 2 picture.
TEST(VclUtils, PngResourcesMissingOrBrokenLeaveTheImage) {
  testsupport::TempDir dir;
  QImage png(3, 2, QImage::Format_ARGB32);
  png.fill(Qt::red);
  ASSERT_TRUE(png.save(QString::fromStdString(dir.File("header_logo")), "PNG"));
  dir.Write("broken", "\x89PNG not really");
  forms::SetPngResourceRoot(QString::fromStdString(dir.path() + "/"));

  TForm form;
  auto* image = new TImage(&form);
  EXPECT_FALSE(forms::LoadPngResource(nullptr, L"header_logo"));
  EXPECT_FALSE(forms::LoadPngResource(image, L""));
  EXPECT_TRUE(forms::LoadPngResource(image, L"header_logo"));
  EXPECT_EQ(image->Picture().size(), QSize(3, 2));
  EXPECT_FALSE(forms::LoadPngResource(image, L"missing"));
  EXPECT_FALSE(forms::LoadPngResource(image, L"broken"));
  EXPECT_EQ(image->Picture().size(), QSize(3, 2));
  forms::SetPngResourceRoot(QStringLiteral(":/png/"));
}

TEST(VclUtils, FontsAndResources) {
  // Byte arrays that are not font data return -1, and so does a resource id with nothing behind
  // it. UnloadFontResource is then called with -1, and the test only requires that it returns.
  EXPECT_EQ(forms::LoadFontResource(QByteArray(14, 'x')), -1);
  EXPECT_EQ(forms::LoadFontResource(QByteArray(64, 'x')), -1) << "not a font";
  EXPECT_EQ(forms::LoadFontResource(2102), -1) << "no such resource";
  forms::UnloadFontResource(-1);
  // The program's own embedded font, from its resources.
  const int font = forms::LoadFontResource(2100);
  EXPECT_GE(font, 0);
  forms::UnloadFontResource(font);

  const QStringList families = QFontDatabase::families();
  ASSERT_FALSE(families.isEmpty());
  // Querying the first installed family in upper case shows that FontExists matches family names
  // regardless of case.
  EXPECT_TRUE(forms::FontExists(FromQString(families.first().toUpper())));
  EXPECT_FALSE(forms::FontExists(L"No Such Family Anywhere"));
}

// CopyMenuItems returns the number of top-level items copied, here 2 (View and Quit). It copies
// whole subtrees with caption, checked and radio state, tag, name, enabled state and OnClick
// handler. The copies report the target as their parent menu.
TEST(VclUtils, CopyMenuItemsCopiesTheTree) {
  TPopupMenu source(nullptr);
  TPopupMenu target(nullptr);
  int clicked = 0;
  auto add = [](TMenuItem* parent, const std::wstring& caption) {
    auto* i = new TMenuItem(parent);
    i->SetCaption(caption);
    parent->Add(i);
    return i;
  };
  TMenuItem* view = add(source.Items(), L"View");
  TMenuItem* style = add(view, L"Style");
  TMenuItem* classic = add(style, L"Classic");
  classic->SetRadioItem(true);
  classic->SetChecked(true);
  classic->Tag = 102;
  classic->SetName(L"pmoClassic");
  classic->OnClick = [&](TObject*) { ++clicked; };
  add(source.Items(), L"Quit")->SetEnabled(false);

  EXPECT_EQ(forms::CopyMenuItems(&source, &target), 2);
  ASSERT_EQ(target.Items()->Count(), 2);
  TMenuItem* copy = target.Items()->Items(0)->Items(0)->Items(0);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(target.Items()->Items(0)->Caption(), L"View");
  EXPECT_EQ(target.Items()->Items(0)->Items(0)->Caption(), L"Style");
  EXPECT_EQ(copy->Caption(), L"Classic");
  EXPECT_TRUE(copy->Checked());
  EXPECT_TRUE(copy->RadioItem());
  EXPECT_EQ(copy->Tag, 102);
  EXPECT_EQ(copy->Name(), L"pmoClassic");
  EXPECT_FALSE(target.Items()->Items(1)->Enabled());
  copy->Click();
  EXPECT_EQ(clicked, 1);
  EXPECT_EQ(copy->GetParentMenu(), &target);
}

namespace {

// A worker that keeps asking the main thread to run something.
class SyncWorker : public TThread {
 public:
  // The worker increments this through Synchronize while the test thread polls it, so it is
  // atomic.
  std::atomic<int> calls{0};

 protected:
  void Execute() override {
    while (!Terminated()) Synchronize([this] { ++calls; });
  }
};

}  // namespace

// Waiting for two calls ensures the worker is looping inside Synchronize when StopThread runs.
// StopThread must keep serving that call while it waits. It takes the pointer by reference and
// sets it to nullptr, and a null pointer is accepted.
TEST(VclUtils, StopThreadServesTheWorkersSynchronisedCall) {
  TThread* worker = new SyncWorker;
  auto* sync = static_cast<SyncWorker*>(worker);
  ASSERT_TRUE(worker->Start());
  // The worker now waits inside Synchronize for the main thread.
  while (sync->calls.load() < 2) Pump();
  forms::StopThread(worker);
  EXPECT_EQ(worker, nullptr);
  TThread* none = nullptr;
  forms::StopThread(none);
}

// dladdr on std::cos finds the absolute path of the loaded math library, so no path is hard-coded.
// Load refuses a relative name and a missing file. Resolve returns the same address on repeat, and
// null for an unknown symbol or after Unload.
TEST(VclUtils, DllByAbsolutePathOnly) {
  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(static_cast<double (*)(double)>(&std::cos)), &info), 0);
  forms::DLL dll;
  EXPECT_FALSE(dll.Load("libm.so.6")) << "relative";
  EXPECT_FALSE(dll.Load("/nonexistent/libnothing.so"));
  EXPECT_FALSE(dll.IsLoaded());
  ASSERT_TRUE(dll.Load(info.dli_fname)) << dll.LastError();
  void* cosine = dll.Resolve("cos");
  EXPECT_NE(cosine, nullptr);
  EXPECT_EQ(dll.Resolve("cos"), cosine);
  EXPECT_EQ(dll.Resolve("no_such_symbol_here"), nullptr);
  dll.Unload();
  EXPECT_FALSE(dll.IsLoaded());
  EXPECT_EQ(dll.Resolve("cos"), nullptr);
}
