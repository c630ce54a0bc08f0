/*
 * Builds a folder's identity and label from its account and path, and converts it to and from its
 * stored JSON.
 */
#include "MailFolder.h"

#include "ScrivlaCore/Support/Json.h"

#include <QStringList>

namespace scrivla {

QString MailFolder::id() const
{
    // Account "ab" with path "INBOX" gives "2:ab5:INBOX"; the size counts bytes, so "é" is written
    // "2:é".
    const auto entry = [](const QString& text) {
        return QString::number(text.toUtf8().size()) + QLatin1Char(':') + text;
    };
    QString result = entry(accountID);
    for (const QString& component : path)
        result += entry(component);
    return result;
}

QString MailFolder::title() const
{
    return accountName + QStringLiteral(" \u00B7 ") + QStringList(path.begin(), path.end()).join(QStringLiteral(" / "));
}

json::Json MailFolder::toJson() const
{
    return json::ObjectWriter()
        .set("accountID", accountID)
        .set("accountName", accountName)
        .set("addresses", addresses)
        .set("path", path)
        .take();
}

MailFolder MailFolder::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    // The values fill the members by position, so this order must follow the struct: swapping the
    // two strings or the two lists would still compile.
    return {reader.required<QString>("accountID"), reader.required<QString>("accountName"),
            reader.required<std::vector<QString>>("addresses"), reader.required<std::vector<QString>>("path")};
}

} // namespace scrivla
