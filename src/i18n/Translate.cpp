#include "i18n/Translate.h"

#include <cstdint>

namespace i18n {

std::wstring TagKey(int tag) {
  std::int64_t value = tag;
  if (value < 0) value = -value;
  return std::to_wstring(value);
}

namespace {

void TranslateChild(const TextLookup& texts, const std::wstring& section, TranslatableNode& child) {
  const int tag = child.Tag();
  if (tag == 0) return;
  const std::wstring key = TagKey(tag);
  switch (child.Kind()) {
    case ControlKind::Label:
    case ControlKind::TabSheet:
    case ControlKind::Panel:
    case ControlKind::GroupBox:
      child.SetCaption(texts.Get(section, key));
      break;
    case ControlKind::SpeedButton:
    case ControlKind::Button:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
      child.SetCaption(tag < 0 ? std::wstring() : texts.Get(section, key));
      break;
    case ControlKind::Form:
    case ControlKind::Other:
      break;
  }
  const std::wstring hintKey = key + L".Hint";
  if (texts.HasKey(section, hintKey)) {
    child.SetHint(texts.Get(section, hintKey));
    child.SetShowHint(true);
  } else {
    child.SetShowHint(false);
  }
}

}  // namespace

void TranslateControls(const TextLookup& texts, const std::wstring& section,
                       TranslatableNode& control) {
  // An untagged form would otherwise be titled "<???>" from key "0".
  if (control.Kind() == ControlKind::Form && control.Tag() != 0)
    control.SetCaption(texts.Get(section, TagKey(control.Tag())));

  const std::size_t count = control.ChildCount();
  for (std::size_t i = 0; i < count; ++i) {
    if (TranslatableNode* child = control.Child(i)) TranslateChild(texts, section, *child);
  }
  for (std::size_t i = 0; i < count; ++i) {
    TranslatableNode* child = control.Child(i);
    if (child && child->ChildCount() > 0) TranslateControls(texts, section, *child);
  }
}

void TranslateActions(const TextLookup& texts, const std::wstring& section,
                      const std::vector<TranslatableAction*>& actions) {
  for (TranslatableAction* action : actions) {
    if (!action || action->Tag() <= 0) continue;
    const std::wstring key = TagKey(action->Tag());
    action->SetCaption(texts.Get(section, key));
    action->SetHint(texts.Get(section, key + L".Hint"));
  }
}

}  // namespace i18n
