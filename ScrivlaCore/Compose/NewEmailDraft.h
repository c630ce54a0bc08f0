#pragma once
// A new e-mail written from the user's instructions rather than in answer to a
// message.

#include <QString>

namespace scrivla {

struct NewEmailDraft {
    // Put directly in front of the user's request to form the directions of a
    // new e-mail; ends with a space.
    static const QString& directionPrefix();
};

} // namespace scrivla
