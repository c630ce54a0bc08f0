#pragma once
// Whether a text the program shows a person speaks of this computer as a Mac:
// a Mac, macOS, its Keychain, menu bar, Touch ID or Globe key, or its
// Preview program. Apple Mail is named as Mail and never matches; Private
// AI's requirement, which names the machine it needs, is the one text
// allowed. Reads one text wherever it is shown: a view, a message of the
// core, a file installed with the program.
//
//   EXPECT_FALSE(test::callsThisComputerAMac(message));

#include "ScrivlaCore/Model/PrivateAIError.h"

#include <QRegularExpression>
#include <QString>

namespace scrivla::test {

inline bool callsThisComputerAMac(const QString& text)
{
    static const QRegularExpression mac(
        QStringLiteral(R"(\bMac\b|Mac’s|macOS|Keychain|keychain|Touch ID|menu bar|Globe|\b(?:in|Use|with) Preview\b)"));
    return !text.isEmpty() && text != userMessage(PrivateAIErrorCase::incompatible) && mac.match(text).hasMatch();
}

} // namespace scrivla::test
