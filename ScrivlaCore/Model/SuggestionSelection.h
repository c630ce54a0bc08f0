#pragma once
// The selected one of at most two suggestions, moved with the keyboard.

#include <QtGlobal>

namespace scrivla {

class SuggestionSelection {
public:
    // `count` is clamped to 0 through 2.
    explicit SuggestionSelection(qsizetype count);

    qsizetype index() const { return m_index; }
    qsizetype count() const { return m_count; }

    // Moves by `step`, staying within the suggestions; nothing moves without any.
    void move(qsizetype step);

    bool operator==(const SuggestionSelection&) const = default;

private:
    qsizetype m_index = 0;
    qsizetype m_count = 0;
};

} // namespace scrivla
