// Message boxes for tests: answers are scripted in order, every box is
// recorded (text, caption, icon, buttons), and a question nobody scripted
// fails the test and is answered No/Cancel instead of blocking.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/TextCodec.h"
#include "platform/forms/Dialogs.h"

namespace formstest {

struct RecordedBox {
  std::wstring text;
  std::wstring caption;
  unsigned flags = 0;
  int answer = 0;
  unsigned Icon() const { return flags & MB_ICONMASK; }
  unsigned Buttons() const { return flags & MB_TYPEMASK; }
};

class DialogRecorder : public gui::Dialogs {
 public:
  DialogRecorder() : scope_(this) {}

  void Answer(int id) { answers_.push_back(id); }

  int MessageBox(const std::wstring& text, const std::wstring& caption, unsigned flags) override {
    const unsigned type = flags & MB_TYPEMASK;
    int answer = IDOK;
    if (!answers_.empty()) {
      answer = answers_.front();
      answers_.pop_front();
    } else if (type != MB_OK) {
      ADD_FAILURE() << "unscripted question: " << text::WideToUtf8(text);
      answer = type == MB_YESNO ? IDNO : IDCANCEL;
    }
    boxes_.push_back({text, caption, flags, answer});
    return answer;
  }

  const std::vector<RecordedBox>& Boxes() const { return boxes_; }

 private:
  gui::ScopedDialogs scope_;
  std::deque<int> answers_;
  std::vector<RecordedBox> boxes_;
};

}  // namespace formstest
