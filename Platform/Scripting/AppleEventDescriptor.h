#pragma once
// A value as Apple events carry it: what a script answers, and the values a
// script request names. A descriptor is missing value (`null`), a Boolean, an
// integer, a real, a text, a date or a list of descriptors.
//
// Reading follows the host's coercions: a number reads as text in decimal, a
// text holding a number reads as that number; a reading that the value cannot
// give is absent. List items are numbered from 1.

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>
#include <vector>

namespace scrivla::platform {

class AppleEventDescriptor {
public:
    using List = std::vector<AppleEventDescriptor>;
    enum class Type { null, boolean, integer, real, text, date, list };

    AppleEventDescriptor() = default;
    explicit AppleEventDescriptor(bool value) : m_value(value) {}
    explicit AppleEventDescriptor(qint64 value) : m_value(value) {}
    explicit AppleEventDescriptor(int value) : m_value(qint64(value)) {}
    explicit AppleEventDescriptor(double value) : m_value(value) {}
    explicit AppleEventDescriptor(QString value) : m_value(std::move(value)) {}
    // Not a Boolean: say QString.
    AppleEventDescriptor(const char*) = delete;
    explicit AppleEventDescriptor(QDateTime value) : m_value(std::move(value)) {}
    explicit AppleEventDescriptor(List items) : m_value(std::move(items)) {}

    Type type() const { return Type(m_value.index()); }
    bool isNull() const { return type() == Type::null; }

    std::optional<QString> stringValue() const;
    // An integer in the signed 32-bit range, from an integer, a whole real or
    // a text of one.
    std::optional<qint32> int32Value() const;
    std::optional<double> doubleValue() const;
    std::optional<bool> booleanValue() const;
    std::optional<QDateTime> dateValue() const;

    // The number of items of a list; 0 for any other value.
    qsizetype numberOfItems() const;
    // Item `index` (from 1) of a list; none past its end or for another value.
    const AppleEventDescriptor* item(qsizetype index) const;
    const List* list() const { return std::get_if<List>(&m_value); }

    // The readings of list items that readers of Mail's answers use (items
    // from 1). As a 32-bit integer: 0 when the item is missing or not a
    // number. As text: absent when missing or not text. As a date: absent
    // when missing. As a Boolean: false when missing.
    qint32 int32Item(qsizetype index) const;
    std::optional<QString> textItem(qsizetype index) const;
    std::optional<QDateTime> dateItem(qsizetype index) const;
    bool booleanItem(qsizetype index) const;
    // The text of each item of a list, in order, leaving out items without
    // text; empty for any other value.
    std::vector<QString> textList() const;

    bool operator==(const AppleEventDescriptor&) const = default;

private:
    std::variant<std::monostate, bool, qint64, double, QString, QDateTime, List> m_value;
};

} // namespace scrivla::platform
