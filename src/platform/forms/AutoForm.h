// A form made for one modal showing and freed when the scope ends: owned
// by the main form, centred on it unless a position is given. A form whose
// constructor throws is simply missing; showing a missing form, or one
// whose showing throws, gives 0.
#pragma once

#include <memory>
#include <optional>
#include <QPoint>

#include "platform/forms/Forms.h"

namespace forms {

// The owner forms made by AutoForm get: the application's main form.
TForm* DefaultFormOwner();
// Centres `form` on `owner` (on the screen without an owner).
void CentreForm(TForm& form, const TForm* owner);

template <class T>
class AutoForm {
 public:
  template <class... Args>
  explicit AutoForm(Args&&... args) : owner_(DefaultFormOwner()) {
    try {
      form_ = std::make_unique<T>(owner_, std::forward<Args>(args)...);
    } catch (...) {
      form_.reset();
    }
  }

  T* get() const { return form_.get(); }
  T* operator->() const { return form_.get(); }
  explicit operator bool() const { return form_ != nullptr; }

  TModalResult ShowModal(std::optional<QPoint> topLeft = std::nullopt) {
    if (!form_) return 0;
    try {
      if (topLeft) {
        form_->move(*topLeft);
      } else {
        CentreForm(*form_, owner_);
      }
      return form_->ShowModal();
    } catch (...) {
      return 0;
    }
  }

 private:
  TForm* owner_;
  std::unique_ptr<T> form_;
};

}  // namespace forms
