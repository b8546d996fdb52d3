// Message boxes behind one seam, so that every box the program shows can be
// scripted and read back in tests (an unscripted question there fails the
// test instead of blocking it).
//
// The flags and results keep the numbers of the classic message-box call,
// which callers compare: MB_YESNO | MB_ICONQUESTION -> IDYES or IDNO.
#pragma once

#include <string>

namespace forms {

inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_ABORTRETRYIGNORE = 0x2;
inline constexpr unsigned MB_YESNOCANCEL = 0x3;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_RETRYCANCEL = 0x5;
inline constexpr unsigned MB_TYPEMASK = 0xF;

inline constexpr unsigned MB_ICONHAND = 0x10;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONSTOP = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONEXCLAMATION = 0x30;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONASTERISK = 0x40;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_ICONMASK = 0xF0;

inline constexpr unsigned MB_DEFBUTTON1 = 0x0;
inline constexpr unsigned MB_DEFBUTTON2 = 0x100;
inline constexpr unsigned MB_DEFBUTTON3 = 0x200;
inline constexpr unsigned MB_DEFMASK = 0xF00;

inline constexpr unsigned MB_APPLMODAL = 0x0;
inline constexpr unsigned MB_SYSTEMMODAL = 0x1000;
inline constexpr unsigned MB_TASKMODAL = 0x2000;
inline constexpr unsigned MB_SETFOREGROUND = 0x10000;
inline constexpr unsigned MB_TOPMOST = 0x40000;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Shows a modal box and returns the button chosen (IDOK ...). Closing a
  // box without choosing gives IDCANCEL where there is a Cancel button,
  // else IDNO for Yes/No and IDOK for OK alone.
  virtual int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags) = 0;
  // Asks for one line of text, starting from `text`; true and the entry in
  // `text` on OK, false (text unchanged) on Cancel. Boxes that cannot ask
  // answer Cancel.
  virtual bool InputQuery(const std::wstring& caption, const std::wstring& prompt,
                          std::wstring& text) {
    (void)caption;
    (void)prompt;
    (void)text;
    return false;
  }
};

// The production boxes, on QMessageBox.
class QtDialogs : public Dialogs {
 public:
  int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags) override;
  bool InputQuery(const std::wstring& caption, const std::wstring& prompt,
                  std::wstring& text) override;
};

// The boxes in use; QtDialogs unless something else is installed.
Dialogs& CurrentDialogs();
// The caller keeps ownership; null puts the production boxes back.
void InstallDialogs(Dialogs* dialogs);

int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags);
bool InputQuery(const std::wstring& caption, const std::wstring& prompt, std::wstring& text);

// Installs dialogs for a scope and puts the previous ones back.
class ScopedDialogs {
 public:
  explicit ScopedDialogs(Dialogs* dialogs);
  ~ScopedDialogs();
  ScopedDialogs(const ScopedDialogs&) = delete;
  ScopedDialogs& operator=(const ScopedDialogs&) = delete;

 private:
  Dialogs* previous_;
};

}  // namespace forms
