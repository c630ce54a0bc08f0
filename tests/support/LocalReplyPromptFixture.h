#pragma once
// An on-device prompt record holding the given prompt data, for the tests of
// the operations that read one.

#include "ScrivlaCore/PrivateAI/LocalReplyPrompt.h"

namespace scrivla::test {

inline LocalReplyPrompt promptWith(const LocalReplyPrompt::Data& data, const QString& language = QStringLiteral("en"),
                                   const QString& note = QString())
{
    return LocalReplyPrompt(LocalReplyPrompt::writeData(data, false), language, 768, note);
}

} // namespace scrivla::test
