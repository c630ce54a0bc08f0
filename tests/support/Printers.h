/*
 * Gives googletest a PrintTo for types the tests compare, each in its type's namespace so that
 * argument-dependent lookup finds it. The printers for HTTP results, stream events and pasteboard
 * items pass their bytes to the QByteArray one, which keeps long bodies short.
 */
#pragma once
// Readable values in test failure messages.

#include "Platform/Pasteboard/Pasteboard.h"
#include "ScrivlaCore/Compose/MessageInsertionService.h"
#include "ScrivlaCore/Service/HTTPResult.h"
#include "ScrivlaCore/Service/ServerSentEventParser.h"
#include "tests/support/TestHelpers.h" // the QString printer

#include <QByteArray>
#include <QString>

#include <ostream>

// Cuts by bytes but reports the full size: 250 bytes print as the first 200, an ellipsis and "(250
// bytes)". The cut may fall inside a UTF-8 character.
inline void PrintTo(const QByteArray& bytes, std::ostream* out)
{
    *out << '"' << (bytes.size() > 200 ? bytes.first(200) + "…" : bytes).toStdString() << "\" (" << bytes.size() << " bytes)";
}

namespace scrivla {

inline void PrintTo(const HTTPResult& result, std::ostream* out)
{
    *out << "HTTPResult{status " << result.statusCode << ", ";
    ::PrintTo(result.data, out);
    *out << '}';
}

inline void PrintTo(const ServerSentEvent& event, std::ostream* out)
{
    *out << "ServerSentEvent{";
    ::PrintTo(event.name, out);
    *out << ", ";
    ::PrintTo(event.data, out);
    *out << '}';
}

inline void PrintTo(const InsertionResult& result, std::ostream* out)
{
    // A refusal without a reason prints as refused(?), since the optional is tested before it is
    // read.
    switch (result.kind) {
    case InsertionResult::Kind::refused:
        *out << "refused(" << (result.refusal ? rawValue(*result.refusal).toStdString() : "?") << ')';
        return;
    case InsertionResult::Kind::inserted:
        *out << "inserted";
        return;
    case InsertionResult::Kind::needsInspection:
        *out << "needsInspection";
        return;
    }
}

} // namespace scrivla

namespace scrivla::platform {

inline void PrintTo(const PasteboardItem& item, std::ostream* out)
{
    *out << "PasteboardItem{";
    for (const PasteboardItem::Entry& entry : item.entries) {
        *out << entry.type.toStdString() << ": ";
        ::PrintTo(entry.data, out);
        *out << "; ";
    }
    *out << '}';
}

} // namespace scrivla::platform
