#pragma once
// Texts on buttons, check boxes and menu actions. Qt reads "&" in such a
// label as a mnemonic: it hides the character and binds Alt with the next
// one, so "R&D" shows as "RD" and Alt+D presses it. Every text of ours or of
// Mail set as such a label goes through `literalLabel`; a label is compared
// with a text through `shownLabel`.

#include <QString>

namespace scrivla {

// `text` as a label that shows it character for character: each "&" doubled.
QString literalLabel(const QString& text);

// The text a label shows: "&&" read as "&", a lone "&" (a mnemonic) dropped.
QString shownLabel(const QString& label);

} // namespace scrivla
