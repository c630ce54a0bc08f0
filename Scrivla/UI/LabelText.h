#pragma once
// Texts on buttons, check boxes and menu actions. Qt reads "&" in such a
// label as a mnemonic: it hides the character and binds Alt with the next
// one, so "R&D" shows as "RD" and Alt+D presses it. Every text of ours or of
// Mail set as such a label goes through `literalLabel`; a label is compared
// with a text through `shownLabel`. A wrapping label that may show a path
// keeps it on one line through `keepingPathsWhole`.

#include <QString>

namespace scrivla {

// `text` as a label that shows it character for character: each "&" doubled.
QString literalLabel(const QString& text);

// The text a label shows: "&&" read as "&", a lone "&" (a mnemonic) dropped.
QString shownLabel(const QString& label);

// `text` with each path ("/usr/share/…") and dotted file name
// ("a.b-c.policy") in it kept on one line when a label wraps: a word joiner
// (U+2060, shown as nothing) after every "/", "-" and "." inside such a word.
QString keepingPathsWhole(const QString& text);

} // namespace scrivla
