#pragma once
// JSON reading and writing with the program's rules.
//
// - Keys are written in the order a type writes them (`ordered_json`).
// - Dates are seconds since 2001-01-01T00:00:00Z as a double; UUIDs are
//   upper-case hyphenated text; data is Base64 text.
// - An absent optional is left out on write.
// - On read, unknown keys are ignored; a missing or null optional is absent; a
//   missing required key, a value of the wrong type or an unknown enumeration
//   value fails the whole value with `JsonError`.
// - Integers stay exact to 64 bits.
//
// A record type takes part by providing
//   Json toJson() const;                      // usually with ObjectWriter
//   static T fromJson(const Json&);           // usually with ObjectReader
// Enumerations take part through rawValue/fromRawValue (see Enum.h).

#include "Enum.h"
#include "Error.h"
#include "JsonFwd.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

#include <nlohmann/json.hpp>

#include <cmath>
#include <concepts>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace scrivla::json {

enum class JsonErrorCase {
    malformed,        // not JSON at all
    wrongType,        // a value of another type than expected
    missingKey,       // a required key is missing or null
    unknownEnumValue, // a raw value no case has
    outOfRange,       // a number that does not fit the field
    invalidValue,     // well-typed but not acceptable (bad UUID, bad Base64…)
};
QString userMessage(JsonErrorCase code);

class JsonError : public CaseError<JsonErrorCase> {
public:
    JsonError(JsonErrorCase code, QString detail = {}) : CaseError(code), m_detail(std::move(detail)) {}
    // Where and what failed, for logs and tests (never shown to the user).
    const QString& detail() const { return m_detail; }

private:
    QString m_detail;
};

// Seconds since 2001-01-01T00:00:00Z.
double toReferenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);

QString uuidText(const QUuid& uuid); // upper-case, hyphenated, no braces
std::optional<QUuid> uuidFromText(const QString& text);

Json parse(const QByteArray& bytes);      // throws JsonError(malformed)
QByteArray serialize(const Json& value);  // compact UTF-8
// Compact UTF-8 with the keys of every object sorted (by UTF-8 bytes).
QByteArray serializeSorted(const Json& value);

// Whether arrays and objects in `bytes` nest more than `levels` deep, counted
// outside strings without parsing, so text too deep to parse, free or write
// again safely can be refused before any of that.
bool nestsDeeperThan(const QByteArray& bytes, int levels);

// One member of an object exactly as written: its key (with the quotes) and
// its value, without the white space around them.
struct RawMember {
    QByteArray key;
    QByteArray value;
};
// The members of the object `bytes` holds, in the order written, so a member
// can be written back as it was read. Throws JsonError (malformed) when
// `bytes` is not JSON, and (wrongType) when it is not an object.
std::vector<RawMember> rawMembers(const QByteArray& bytes);

namespace detail {
template <typename T> struct IsOptional : std::false_type {};
template <typename T> struct IsOptional<std::optional<T>> : std::true_type {};
template <typename T> struct IsVector : std::false_type {};
template <typename T> struct IsVector<std::vector<T>> : std::true_type {};
template <typename T> struct IsVector<QList<T>> : std::true_type {};
template <typename T> struct IsStringMap : std::false_type {};
template <typename T> struct IsStringMap<std::map<QString, T>> : std::true_type {};

[[noreturn]] void throwWrongType(const Json& value, const char* expected);
std::string toStd(const QString& text);
QString fromStd(const std::string& text);
QByteArray base64Decode(const std::string& text); // throws invalidValue

template <std::integral I>
I decodeInteger(const Json& value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if constexpr (std::is_signed_v<I>) {
            if (u > static_cast<std::uint64_t>(std::numeric_limits<I>::max()))
                throw JsonError(JsonErrorCase::outOfRange);
        } else if (u > std::numeric_limits<I>::max()) {
            throw JsonError(JsonErrorCase::outOfRange);
        }
        return static_cast<I>(u);
    }
    if (value.is_number_integer()) {
        const auto s = value.get<std::int64_t>();
        if (!std::in_range<I>(s))
            throw JsonError(JsonErrorCase::outOfRange);
        return static_cast<I>(s);
    }
    if (value.is_number_float()) {
        // An integral double such as 3.0 reads as 3; anything else is refused.
        const double d = value.get<double>();
        double whole = 0;
        if (!std::isfinite(d) || std::modf(d, &whole) != 0.0)
            throw JsonError(JsonErrorCase::wrongType, QStringLiteral("expected an integer"));
        if (whole < static_cast<double>(std::numeric_limits<I>::min())
            || whole >= static_cast<double>(std::numeric_limits<I>::max()))
            throw JsonError(JsonErrorCase::outOfRange);
        return static_cast<I>(whole);
    }
    throwWrongType(value, "integer");
}
} // namespace detail

template <typename T> Json encode(const T& value);
template <typename T> T decode(const Json& value);

template <typename T>
Json encode(const T& value)
{
    if constexpr (std::same_as<T, bool>) {
        return Json(value);
    } else if constexpr (std::integral<T>) {
        return Json(value);
    } else if constexpr (std::floating_point<T>) {
        return Json(static_cast<double>(value));
    } else if constexpr (std::same_as<T, QString>) {
        return Json(detail::toStd(value));
    } else if constexpr (std::same_as<T, QByteArray>) {
        return Json(value.toBase64().toStdString());
    } else if constexpr (std::same_as<T, QUuid>) {
        return Json(detail::toStd(uuidText(value)));
    } else if constexpr (std::same_as<T, QDateTime>) {
        return Json(toReferenceSeconds(value));
    } else if constexpr (detail::IsOptional<T>::value) {
        return value ? encode(*value) : Json(nullptr);
    } else if constexpr (detail::IsVector<T>::value) {
        Json array = Json::array();
        for (const auto& element : value)
            array.push_back(encode(element));
        return array;
    } else if constexpr (detail::IsStringMap<T>::value) {
        Json object = Json::object();
        for (const auto& [key, element] : value)
            object[detail::toStd(key)] = encode(element);
        return object;
    } else if constexpr (RawValueEnum<T>) {
        return encode(rawValue(value));
    } else {
        return value.toJson();
    }
}

template <typename T>
T decode(const Json& value)
{
    if constexpr (std::same_as<T, bool>) {
        if (!value.is_boolean())
            detail::throwWrongType(value, "Boolean");
        return value.get<bool>();
    } else if constexpr (std::integral<T>) {
        return detail::decodeInteger<T>(value);
    } else if constexpr (std::floating_point<T>) {
        if (!value.is_number())
            detail::throwWrongType(value, "number");
        return static_cast<T>(value.get<double>());
    } else if constexpr (std::same_as<T, QString>) {
        if (!value.is_string())
            detail::throwWrongType(value, "string");
        return detail::fromStd(value.get_ref<const std::string&>());
    } else if constexpr (std::same_as<T, QByteArray>) {
        if (!value.is_string())
            detail::throwWrongType(value, "Base64 string");
        return detail::base64Decode(value.get_ref<const std::string&>());
    } else if constexpr (std::same_as<T, QUuid>) {
        const auto uuid = uuidFromText(decode<QString>(value));
        if (!uuid)
            throw JsonError(JsonErrorCase::invalidValue, QStringLiteral("not a UUID"));
        return *uuid;
    } else if constexpr (std::same_as<T, QDateTime>) {
        const double seconds = decode<double>(value);
        if (!std::isfinite(seconds))
            throw JsonError(JsonErrorCase::invalidValue, QStringLiteral("not a date"));
        return fromReferenceSeconds(seconds);
    } else if constexpr (detail::IsOptional<T>::value) {
        if (value.is_null())
            return std::nullopt;
        return decode<typename T::value_type>(value);
    } else if constexpr (detail::IsVector<T>::value) {
        if (!value.is_array())
            detail::throwWrongType(value, "array");
        T result;
        result.reserve(static_cast<decltype(result.size())>(value.size()));
        for (const auto& element : value)
            result.push_back(decode<typename T::value_type>(element));
        return result;
    } else if constexpr (detail::IsStringMap<T>::value) {
        if (!value.is_object())
            detail::throwWrongType(value, "object");
        T result;
        for (const auto& [key, element] : value.items())
            result.emplace(detail::fromStd(key), decode<typename T::mapped_type>(element));
        return result;
    } else if constexpr (RawValueEnum<T>) {
        using Raw = decltype(rawValue(std::declval<T>()));
        const auto parsed = fromRawValue<T>(decode<Raw>(value));
        if (!parsed)
            throw JsonError(JsonErrorCase::unknownEnumValue);
        return *parsed;
    } else {
        return T::fromJson(value);
    }
}

// Reads the fields of one JSON object.
class ObjectReader {
public:
    explicit ObjectReader(const Json& value); // throws wrongType unless an object

    bool has(std::string_view key) const; // present and not null

    template <typename T>
    T required(std::string_view key) const
    {
        const Json* field = find(key);
        if (!field)
            throw JsonError(JsonErrorCase::missingKey, QString::fromUtf8(key.data(), qsizetype(key.size())));
        return decodeField<T>(*field, key);
    }

    template <typename T>
    std::optional<T> optional(std::string_view key) const
    {
        const Json* field = find(key);
        if (!field)
            return std::nullopt;
        return decodeField<T>(*field, key);
    }

    template <typename T>
    T optional(std::string_view key, T fallback) const
    {
        auto value = optional<T>(key);
        return value ? std::move(*value) : std::move(fallback);
    }

private:
    const Json* find(std::string_view key) const;

    template <typename T>
    T decodeField(const Json& field, std::string_view key) const
    {
        try {
            return decode<T>(field);
        } catch (const JsonError& error) {
            throw JsonError(error.code(), QString::fromUtf8(key.data(), qsizetype(key.size()))
                                              + (error.detail().isEmpty() ? QString() : QStringLiteral(": ") + error.detail()));
        }
    }

    const Json& m_object;
};

// Writes the fields of one JSON object in the order they are set.
class ObjectWriter {
public:
    template <typename T>
    ObjectWriter& set(std::string_view key, const T& value)
    {
        m_object[std::string(key)] = encode(value);
        return *this;
    }

    template <typename T>
    ObjectWriter& setOptional(std::string_view key, const std::optional<T>& value)
    {
        if (value)
            set(key, *value);
        return *this;
    }

    Json take() { return std::move(m_object); }

private:
    Json m_object = Json::object();
};

template <typename T>
QByteArray encodeToBytes(const T& value)
{
    return serialize(encode(value));
}

template <typename T>
T decodeFromBytes(const QByteArray& bytes)
{
    return decode<T>(parse(bytes));
}

template <typename T>
struct BytesCodec {
    static QByteArray encode(const T& value) { return encodeToBytes(value); }
    // No value when the bytes do not decode.
    static std::optional<T> tryDecode(const QByteArray& bytes)
    {
        try {
            return decodeFromBytes<T>(bytes);
        } catch (const JsonError&) {
            return std::nullopt;
        }
    }
};

} // namespace scrivla::json
