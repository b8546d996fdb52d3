// Message boxes for tests: answers are scripted in order, every box is
// recorded (text, caption, icon, buttons), and a question nobody scripted
// fails the test and is answered No/Cancel instead of blocking.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/TextCodec.h"
#include "platform/forms/Dialogs.h"

using namespace core;
using namespace forms;

namespace formstest {

struct RecordedBox {
  std::wstring text;
  std::wstring caption;
  unsigned flags = 0;
  int answer = 0;
  unsigned Icon() const { return flags & MB_ICONMASK; }
  unsigned Buttons() const { return flags & MB_TYPEMASK; }
};

class DialogRecorder : public forms::Dialogs {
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

  // Scripts the next input box: OK with this entry, or Cancel when empty.
  void Enter(std::optional<std::wstring> entry) { entries_.push_back(std::move(entry)); }

  bool InputQuery(const std::wstring& caption, const std::wstring& prompt,
                  std::wstring& text) override {
    queries_.push_back({caption + L"|" + prompt + L"|" + text});
    if (entries_.empty()) {
      ADD_FAILURE() << "unscripted input: " << text::WideToUtf8(prompt);
      return false;
    }
    std::optional<std::wstring> entry = std::move(entries_.front());
    entries_.pop_front();
    if (!entry) return false;
    text = *entry;
    return true;
  }

  const std::vector<RecordedBox>& Boxes() const { return boxes_; }
  // Each input box asked, as "caption|prompt|default text".
  const std::vector<std::wstring>& Queries() const { return queries_; }

 private:
  forms::ScopedDialogs scope_;
  std::deque<int> answers_;
  std::vector<RecordedBox> boxes_;
  std::deque<std::optional<std::wstring>> entries_;
  std::vector<std::wstring> queries_;
};

}  // namespace formstest
