#pragma once
// The look every glass sheet shares: window-modal over its window, always
// dark with the warm tint, 12-point text, drawn as glass chrome.

class QDialog;

namespace scrivla {

void styleGlassSheet(QDialog* sheet);

} // namespace scrivla
