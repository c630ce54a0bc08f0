/*
 * Reads and writes JSON, and converts values JSON has no type for: dates as seconds from
 * 2001-01-01 UTC, UUIDs as upper-case text, and bytes from Base64. parse() builds a value tree,
 * and the two serializers turn one back into compact bytes. nestsDeeperThan() and rawMembers()
 * scan the bytes themselves without building a tree. Unreadable input surfaces as JsonError,
 * except that uuidFromText() returns no value and ObjectReader::find() returns null.
 */
#include "Json.h"

#include <QStringDecoder>
#include <QTimeZone>

namespace scrivla::json {

namespace {
// 2001-01-01T00:00:00Z in milliseconds since the Unix epoch.
constexpr qint64 referenceEpochMs = 978307200000LL;
} // namespace

QString userMessage(JsonErrorCase code)
{
    switch (code) {
    case JsonErrorCase::malformed: return QStringLiteral("The data is not valid JSON.");
    case JsonErrorCase::wrongType: return QStringLiteral("The data has a value of the wrong type.");
    case JsonErrorCase::missingKey: return QStringLiteral("The data is missing a required value.");
    case JsonErrorCase::unknownEnumValue: return QStringLiteral("The data has an unknown value.");
    case JsonErrorCase::outOfRange: return QStringLiteral("The data has a number out of range.");
    case JsonErrorCase::invalidValue: return QStringLiteral("The data has an invalid value.");
    }
    return QStringLiteral("The data could not be read.");
}

// Dates before 2001 come out negative: the Unix epoch gives -978307200.0.
double toReferenceSeconds(const QDateTime& date)
{
    // Keep sub-millisecond precision out: QDateTime holds milliseconds.
    return double(date.toMSecsSinceEpoch() - referenceEpochMs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // A stored date can be any double; keep the conversion to whole
    // milliseconds and the shift to the Unix epoch inside qint64.
    constexpr double limitMs = 9.0e18;
    // 1.5 becomes 1500 ms and then 978307201500 since 1970. NaN and the infinities pass through
    // the rounding and are caught by the next test.
    const double ms = std::round(seconds * 1000.0);
    if (!std::isfinite(ms) || ms <= -limitMs || ms >= limitMs)
        throw JsonError(JsonErrorCase::invalidValue, QStringLiteral("date out of range"));
    const QDateTime date = QDateTime::fromMSecsSinceEpoch(qint64(ms) + referenceEpochMs, QTimeZone::utc());
    if (!date.isValid())
        throw JsonError(JsonErrorCase::invalidValue, QStringLiteral("date out of range"));
    return date;
}

QString uuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFromText(const QString& text)
{
    // Exactly 8-4-4-4-12 hexadecimal digits; either case is accepted on read.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        // A non-ASCII character is swapped for 'g', which is no hexadecimal digit, so it is
        // refused and isxdigit() never gets a value outside its range.
        if (dash ? c != u'-' : !isxdigit(c.unicode() < 128 ? char(c.unicode()) : 'g'))
            return std::nullopt;
    }
    const QUuid uuid = QUuid::fromString(text);
    // fromString() reports failure with the null UUID, so only the text of all zeros may give that
    // result.
    if (uuid.isNull() && text != QStringLiteral("00000000-0000-0000-0000-000000000000"))
        return std::nullopt;
    return uuid;
}

Json parse(const QByteArray& bytes)
{
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const nlohmann::json::exception& error) {
        throw JsonError(JsonErrorCase::malformed, QString::fromUtf8(error.what()));
    }
}

namespace {

template <typename J>
QByteArray dumpCompact(const J& value)
{
    // Indent -1 puts everything on one line, and non-ASCII characters stay as UTF-8. Invalid UTF-8
    // becomes U+FFFD instead of making dump() throw.
    const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

} // namespace

QByteArray serialize(const Json& value)
{
    return dumpCompact(value);
}

QByteArray serializeSorted(const Json& value)
{
    // nlohmann::json keeps its objects in std::map, so converting sorts them.
    return dumpCompact(nlohmann::json(value));
}

// Counts open brackets in one pass, without recursion or validation. With levels 1, "[1]" gives
// false and "[[1]]" gives true at its second bracket.
bool nestsDeeperThan(const QByteArray& bytes, int levels)
{
    int depth = 0;
    bool inString = false;
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (inString) {
            // The escaped character is skipped too, so \" does not end the string.
            if (c == '\\')
                ++at;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > levels)
                return true;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closing bracket at depth 0 is ignored: a negative depth would hide later
            // nesting.
            --depth;
        }
    }
    return false;
}

namespace {

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(const QByteArray& bytes, qsizetype at)
{
    while (at < bytes.size() && isSpace(bytes[at]))
        ++at;
    return at;
}

// Past the string whose quote is at `at`.
qsizetype stringEnd(const QByteArray& bytes, qsizetype at)
{
    for (++at; at < bytes.size(); ++at) {
        if (bytes[at] == '\\')
            ++at;
        else if (bytes[at] == '"')
            return at + 1;
    }
    return at;
}

// Past the value that starts at `at`.
qsizetype valueEnd(const QByteArray& bytes, qsizetype at)
{
    int depth = 0;
    for (; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c == '"') {
            at = stringEnd(bytes, at);
            if (depth == 0)
                return at;
            // The loop's own step would otherwise skip the character after the string, perhaps a
            // closing bracket.
            --at;
        } else if (c == '[' || c == '{') {
            ++depth;
        } else if (c == ']' || c == '}') {
            // At depth 0 this bracket belongs to the enclosing object and ends a bare number or
            // literal, as in {"a":1}.
            if (depth == 0)
                return at;
            if (--depth == 0)
                return at + 1;
        } else if (depth == 0 && (c == ',' || isSpace(c))) {
            return at;
        }
    }
    return at;
}

} // namespace

// Splits the top-level object into keys and values as raw bytes. Members keep their order,
// duplicates stay, and keys retain their quotes and escapes: {"a": [1, 2]} gives "a" with [1, 2].
std::vector<RawMember> rawMembers(const QByteArray& bytes)
{
    // Checked without building the value: an ordered object looks up every
    // key it adds among the ones before, so building one costs the square
    // of its size.
    if (!Json::accept(bytes.constBegin(), bytes.constEnd()))
        throw JsonError(JsonErrorCase::malformed);
    // Valid JSON from here on, so only its shape is followed. The parser
    // skips a leading byte-order mark; so does this.
    qsizetype at = bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    at = skipSpace(bytes, at);
    // accept() has refused empty input, so there is a character to look at.
    if (bytes[at] != '{')
        throw JsonError(JsonErrorCase::wrongType, QStringLiteral("expected an object"));
    ++at;
    std::vector<RawMember> members;
    for (;;) {
        at = skipSpace(bytes, at);
        if (at >= bytes.size() || bytes[at] == '}')
            break;
        const qsizetype keyStart = at;
        at = stringEnd(bytes, at);
        RawMember member{bytes.mid(keyStart, at - keyStart), {}};
        // The inner skip reaches the colon, the + 1 steps over it, and the outer skip reaches the
        // value.
        at = skipSpace(bytes, skipSpace(bytes, at) + 1);
        const qsizetype valueStart = at;
        at = valueEnd(bytes, at);
        member.value = bytes.mid(valueStart, at - valueStart);
        members.push_back(std::move(member));
        at = skipSpace(bytes, at);
        if (at < bytes.size() && bytes[at] == ',')
            ++at;
    }
    return members;
}

namespace detail {

void throwWrongType(const Json& value, const char* expected)
{
    throw JsonError(JsonErrorCase::wrongType,
                    QStringLiteral("expected %1, found %2").arg(QLatin1String(expected), QLatin1String(value.type_name())));
}

std::string toStd(const QString& text)
{
    return text.toStdString();
}

QString fromStd(const std::string& text)
{
    // A leading U+FEFF belongs to the text; it is no byte-order mark here.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder(QByteArrayView(text.data(), qsizetype(text.size())));
}

QByteArray base64Decode(const std::string& text)
{
    // Without the abort flag Qt skips invalid characters and would return bytes for damaged text.
    auto result = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw JsonError(JsonErrorCase::invalidValue, QStringLiteral("not Base64"));
    return result.decoded;
}

} // namespace detail

ObjectReader::ObjectReader(const Json& value) : m_object(value)
{
    // Refusing anything but an object here lets find() search without checking the type again.
    if (!value.is_object())
        detail::throwWrongType(value, "object");
}

// A key holding null reads the same as an absent one. The pointer refers into m_object and is no
// copy.
const Json* ObjectReader::find(std::string_view key) const
{
    const auto it = m_object.find(std::string(key));
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

bool ObjectReader::has(std::string_view key) const
{
    return find(key) != nullptr;
}

} // namespace scrivla::json
