/*
 * Builds a draft input from a set of defaults, so that a test states only the values it is about.
 */
#pragma once
// A generation request for tests: the fields a test varies, the rest empty.

#include "ScrivlaCore/Model/DraftInput.h"

#include <QString>

#include <optional>

namespace scrivla::test {

struct DraftInputFields {
    QString message = QStringLiteral("Could we move Thursday’s meeting to Friday?");
    QString directions = QStringLiteral("Say Friday works.");
    QList<DocumentContext> documents;
    ReplyFormat format = ReplyFormat::email;
    std::optional<QString> writingStyle;
    DraftEffort effort = DraftEffort::standard;
    bool includeAlternative = true;
    std::optional<QString> expectedLanguage;
    bool backgroundPreparation = false;

    // Reads the fields as they are at the call, so one set can be changed and made again. The two
    // empty braces and the closing nullopt fill parameters no field here varies.
    DraftInput make() const
    {
        return DraftInput(message, directions, documents, format, writingStyle, effort, includeAlternative, {}, {},
                          expectedLanguage, backgroundPreparation, std::nullopt);
    }
};

} // namespace scrivla::test
