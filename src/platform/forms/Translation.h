// Captions and hints of a form's controls and of its actions by their
// numeric tags, through the language texts. The walk itself lives with the
// texts (i18n/Translate.h); this adapts the form layer's widgets to it.
//
// A container's children are the layer's own list in creation order, not
// QObject's children (layouts, page stacks, actions). Plain Qt buttons and
// group boxes are translated by their Qt class, their tag being the
// dynamic property "Tag" (forms::SetPlainTag).
#pragma once

#include <string>

#include "i18n/TextLookup.h"

class QWidget;

namespace forms {

class TActionList;

void TranslateControls(const i18n::TextLookup& texts, const std::wstring& section,
                       QWidget* control);
void TranslateActions(const i18n::TextLookup& texts, const std::wstring& section,
                      TActionList* actions);

}  // namespace forms
