// Translating a tree of controls and a list of actions by their numeric
// tags. Widgets are reached through the small node interfaces below, so the
// walk knows nothing of the toolkit: the form layer adapts its widgets.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "i18n/TextLookup.h"

namespace i18n {

// What a control is, as far as its caption is concerned.
enum class ControlKind {
  Form,         // a top-level window: its title
  Label,        // always captioned
  TabSheet,     // caption = the tab's text
  Panel,        // always captioned
  GroupBox,     // always captioned
  SpeedButton,  // a negative tag means "icon only": empty caption
  Button,
  CheckBox,
  RadioButton,
  Other,  // keeps its caption; only its hint is translated
};

class TranslatableNode {
 public:
  virtual ~TranslatableNode() = default;
  virtual ControlKind Kind() const = 0;
  virtual int Tag() const = 0;
  virtual std::size_t ChildCount() const = 0;
  virtual TranslatableNode* Child(std::size_t index) = 0;
  virtual void SetCaption(const std::wstring& text) = 0;
  virtual void SetHint(const std::wstring& text) = 0;
  virtual void SetShowHint(bool show) = 0;
};

class TranslatableAction {
 public:
  virtual ~TranslatableAction() = default;
  virtual int Tag() const = 0;
  virtual void SetCaption(const std::wstring& text) = 0;
  virtual void SetHint(const std::wstring& text) = 0;
};

// The decimal key of a tag: its absolute value (the sign only selects the
// icon-only form of a button), computed wide so that INT_MIN is safe.
std::wstring TagKey(int tag);

// Captions and hints of the control's direct children by their tags, then
// every child that has children of its own, tagged or not. A form's own
// title is taken from its tag; a form without a tag keeps its title.
void TranslateControls(const TextLookup& texts, const std::wstring& section,
                       TranslatableNode& control);

// Caption = text of the tag, hint = text of tag + ".Hint" ("<???>" when
// missing, as for any lookup) for every action whose tag is above 0.
void TranslateActions(const TextLookup& texts, const std::wstring& section,
                      const std::vector<TranslatableAction*>& actions);

}  // namespace i18n
