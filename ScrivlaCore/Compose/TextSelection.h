#pragma once
// A range of text in UTF-16 units; a length of 0 is a caret.

#include <QtGlobal>

namespace scrivla {

struct TextSelection {
    qint64 location = 0;
    qint64 length = 0;

    bool operator==(const TextSelection&) const = default;
};

} // namespace scrivla
