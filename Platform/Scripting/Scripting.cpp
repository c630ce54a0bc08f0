/*
 * Looks up request values by name and quotes text for use in script source.
 */
#include "Scripting.h"

namespace scrivla::platform {

const AppleEventDescriptor& ScriptRequest::value(const QString& name) const
{
    static const AppleEventDescriptor missingValue;
    const auto found = values.find(name);
    return found == values.end() ? missingValue : found->second;
}

QString appleScriptStringLiteral(const QString& text)
{
    QString escaped = text;
    // Backslashes go first, as the later steps add their own: a"b becomes a\"b, whose backslash
    // must not be doubled.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    escaped.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    escaped.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace scrivla::platform
