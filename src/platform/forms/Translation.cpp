/*
 * Adapts the form layer's widgets and actions to the translation walk in i18n. WidgetNode wraps a
 * widget and builds nodes for its children the first time they are asked for, and ActionNode wraps
 * a TAction. The two entry points build these wrappers on the stack, hand them to
 * i18n::TranslateControls or i18n::TranslateActions, and drop them when that call returns.
 */
#include "platform/forms/Translation.h"

#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "i18n/Translate.h"
#include "platform/forms/ActnList.h"
#include "platform/forms/Forms.h"
#include "platform/forms/StdCtrls.h"

namespace forms {

using namespace canvas;

namespace {

class WidgetNode : public i18n::TranslatableNode {
 public:
  explicit WidgetNode(QWidget* widget) : widget_(widget) {}

  // The layer's own classes are tested first. QCheckBox and QRadioButton derive from
  // QAbstractButton, so they must be tested before it or every check box would be reported as a
  // plain Button.
  i18n::ControlKind Kind() const override {
    using K = i18n::ControlKind;
    QWidget* w = widget_;
    if (dynamic_cast<TForm*>(w)) return K::Form;
    if (dynamic_cast<TTabSheet*>(w)) return K::TabSheet;
    if (dynamic_cast<TPanel*>(w)) return K::Panel;
    if (dynamic_cast<TSpeedButton*>(w)) return K::SpeedButton;
    if (qobject_cast<QLabel*>(w)) return K::Label;
    if (qobject_cast<QGroupBox*>(w)) return K::GroupBox;
    if (qobject_cast<QCheckBox*>(w)) return K::CheckBox;
    if (qobject_cast<QRadioButton*>(w)) return K::RadioButton;
    if (qobject_cast<QAbstractButton*>(w)) return K::Button;
    return K::Other;
  }

  int Tag() const override { return TagOf(widget_); }

  std::size_t ChildCount() const override {
    // Children are built lazily, so a node the walk never descends into costs nothing.
    Load();
    return children_.size();
  }

  i18n::TranslatableNode* Child(std::size_t index) override {
    Load();
    // An index past the end gives null rather than throwing.
    return index < children_.size() ? children_[index].get() : nullptr;
  }

  void SetCaption(const std::wstring& text) override {
    // A layer control takes the caption through its own setter; otherwise the Qt class decides
    // where the text goes, and a widget of any other class ignores it.
    if (auto* c = TControl::FromWidget(widget_)) {
      c->SetCaption(text);
    } else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) {
      b->setText(ToQString(text));
    } else if (auto* g = qobject_cast<QGroupBox*>(widget_)) {
      g->setTitle(ToQString(text));
    } else if (auto* l = qobject_cast<QLabel*>(widget_)) {
      l->setText(ToQString(text));
    }
  }

  void SetHint(const std::wstring& text) override {
    if (auto* c = TControl::FromWidget(widget_))
      c->SetHint(text);
    else
      widget_->setToolTip(ToQString(text));
  }

  void SetShowHint(bool show) override {
    // A plain Qt widget has no separate show-hint switch, so hiding clears its tool tip and
    // showing leaves it as it is.
    if (auto* c = TControl::FromWidget(widget_))
      c->SetShowHint(show);
    else if (!show)
      widget_->setToolTip(QString());
  }

 private:
  void Load() const {
    // loaded_ is set before filling, and these members are mutable so that the const ChildCount
    // can trigger the load.
    if (loaded_) return;
    loaded_ = true;
    std::vector<QWidget*> list;
    // A layer container lists its children in the layer's own order, and a Qt group box gives its
    // direct child widgets. Any other widget is a leaf.
    if (auto* wc = dynamic_cast<TWinControl*>(widget_)) {
      list = wc->Children();
    } else if (qobject_cast<QGroupBox*>(widget_)) {
      list = std::vector<QWidget*>();
      for (QWidget* w : widget_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        list.push_back(w);
    }
    for (QWidget* w : list) children_.push_back(std::make_unique<WidgetNode>(w));
  }

  QWidget* widget_;
  mutable bool loaded_ = false;
  // Owns the child nodes, so every node returned by Child stays valid as long as the root does.
  mutable std::vector<std::unique_ptr<WidgetNode>> children_;
};

class ActionNode : public i18n::TranslatableAction {
 public:
  explicit ActionNode(TAction* action) : action_(action) {}
  int Tag() const override { return action_->Tag; }
  void SetCaption(const std::wstring& text) override { action_->SetCaption(text); }
  void SetHint(const std::wstring& text) override { action_->SetHint(text); }

 private:
  TAction* action_;
};

}  // namespace

void TranslateControls(const i18n::TextLookup& texts, const std::wstring& section,
                       QWidget* control) {
  if (!control) return;
  // The root, and through it every child node, is destroyed when this returns, so the walk must
  // not keep node pointers.
  WidgetNode root(control);
  i18n::TranslateControls(texts, section, root);
}

void TranslateActions(const i18n::TextLookup& texts, const std::wstring& section,
                      TActionList* actions) {
  if (!actions) return;
  std::vector<ActionNode> nodes;
  nodes.reserve(std::size_t(actions->ActionCount()));
  // All nodes are created before any pointer into the vector is taken; growing nodes after that
  // could move them and leave list pointing at freed memory.
  for (int i = 0; i < actions->ActionCount(); ++i) nodes.emplace_back(actions->Actions(i));
  std::vector<i18n::TranslatableAction*> list;
  for (ActionNode& n : nodes) list.push_back(&n);
  i18n::TranslateActions(texts, section, list);
}

}  // namespace forms
