/*
 * Reduces each envelope to its telling lines, sorts them and compares the results pairwise. Only a
 * line positively recognised as an empty optional field is removed; whatever fails a check on the
 * way is kept and still counts as a difference.
 */
#include "ComposeEnvelopeIdentity.h"

#include "Platform/Accessibility/AXNames.h"
#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <array>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace scrivla::ComposeEnvelopeIdentity {

namespace {

struct OptionalField {
    QString identifier;
    std::array<QString, 2> labels;
};

const std::array<OptionalField, 3>& optionalFields()
{
    static const std::array<OptionalField, 3> fields{{
        {platform::MailAX::ccField, {u"cc"_s, u"cc:"_s}},
        {platform::MailAX::bccField, {u"bcc"_s, u"bcc:"_s}},
        {platform::MailAX::replyToField, {u"reply to"_s, u"reply to:"_s}},
    }};
    return fields;
}

// The line is an optional field showing nothing but its own label.
bool holdsOnlyItsLabel(const QString& line)
{
    const qsizetype colon = line.indexOf(u':');
    if (colon < 0)
        return false;
    const QString identifier = line.first(colon);
    const auto field = std::ranges::find(optionalFields(), identifier, &OptionalField::identifier);
    if (field == optionalFields().end())
        return false;

    std::vector<QString> tokens;
    try {
        // The part after the first colon is read as a JSON array of strings; anything else keeps
        // the line.
        tokens = json::decodeFromBytes<std::vector<QString>>(line.sliced(colon + 1).toUtf8());
    } catch (const json::JsonError&) {
        return false;
    }
    static const QString titlePrefix = u"title:"_s;
    // True for an empty array as well. `["title:Cc:"]` on the Cc field leaves "cc:" and matches,
    // while one further token without the prefix keeps the line.
    return std::ranges::all_of(tokens, [&](const QString& token) {
        return token.startsWith(titlePrefix)
               && std::ranges::find(field->labels, token.sliced(titlePrefix.size()).toLower()) != field->labels.end();
    });
}

} // namespace

QStringList normalized(const QStringList& envelope)
{
    QStringList result;
    for (const QString& line : envelope)
        if (!holdsOnlyItsLabel(line))
            result.append(line);
    // Sorting makes the order of reading irrelevant; duplicates remain, so their number matters.
    std::sort(result.begin(), result.end(), text::scalarLess);
    return result;
}

bool sameHeaderState(const QStringList& first, const QStringList& second)
{
    const QStringList a = normalized(first);
    const QStringList b = normalized(second);
    // Lists of different lengths are unequal.
    return std::ranges::equal(a, b, [](const QString& x, const QString& y) { return text::canonicallyEqual(x, y); });
}

} // namespace scrivla::ComposeEnvelopeIdentity
