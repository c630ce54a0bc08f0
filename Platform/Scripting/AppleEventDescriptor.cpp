/*
 * Reads a stored value as the type a caller asks for, converting only between numbers and text.
 * The whole-value readings test the variant's alternatives in turn and give nothing when none
 * fits. The item readings look an entry up by its position, counted from 1, and then apply the
 * matching whole-value reading to it.
 */
#include "AppleEventDescriptor.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace scrivla::platform {

namespace {

// The range is checked before the cast, since casting a double that does not fit is undefined. So
// 3.0 gives 3, while 3.5, 2147483648.0 and NaN give nothing.
std::optional<qint32> inInt32Range(double value)
{
    if (!std::isfinite(value) || std::trunc(value) != value || value < std::numeric_limits<qint32>::min()
        || value > std::numeric_limits<qint32>::max())
        return std::nullopt;
    return qint32(value);
}

} // namespace

std::optional<QString> AppleEventDescriptor::stringValue() const
{
    if (const auto* text = std::get_if<QString>(&m_value))
        return *text;
    if (const auto* integer = std::get_if<qint64>(&m_value))
        return QString::number(*integer);
    // The fewest digits that read back as the same double: 0.1 becomes "0.1".
    if (const auto* real = std::get_if<double>(&m_value))
        return QString::number(*real, 'g', QLocale::FloatingPointShortest);
    return std::nullopt;
}

std::optional<qint32> AppleEventDescriptor::int32Value() const
{
    if (const auto* integer = std::get_if<qint64>(&m_value)) {
        if (*integer < std::numeric_limits<qint32>::min() || *integer > std::numeric_limits<qint32>::max())
            return std::nullopt;
        return qint32(*integer);
    }
    if (const auto* real = std::get_if<double>(&m_value))
        return inInt32Range(*real);
    if (const auto* text = std::get_if<QString>(&m_value)) {
        bool ok = false;
        // Only whole-number text parses: " 42 " gives 42, but the text "3.0" gives nothing
        // although the real 3.0 gives 3.
        const qint32 parsed = text->trimmed().toInt(&ok);
        return ok ? std::optional(parsed) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<double> AppleEventDescriptor::doubleValue() const
{
    if (const auto* integer = std::get_if<qint64>(&m_value))
        return double(*integer);
    if (const auto* real = std::get_if<double>(&m_value))
        return *real;
    if (const auto* text = std::get_if<QString>(&m_value)) {
        bool ok = false;
        const double parsed = text->trimmed().toDouble(&ok);
        // The parser also accepts "inf" and "nan", which are turned away here.
        return ok && std::isfinite(parsed) ? std::optional(parsed) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<bool> AppleEventDescriptor::booleanValue() const
{
    if (const auto* flag = std::get_if<bool>(&m_value))
        return *flag;
    return std::nullopt;
}

std::optional<QDateTime> AppleEventDescriptor::dateValue() const
{
    if (const auto* date = std::get_if<QDateTime>(&m_value))
        return *date;
    return std::nullopt;
}

qsizetype AppleEventDescriptor::numberOfItems() const
{
    const List* items = list();
    return items ? qsizetype(items->size()) : 0;
}

// The pointer leads into this descriptor's own list, so it must not outlive the descriptor or a
// change to it.
const AppleEventDescriptor* AppleEventDescriptor::item(qsizetype index) const
{
    const List* items = list();
    if (!items || index < 1 || index > qsizetype(items->size()))
        return nullptr;
    return &(*items)[std::size_t(index - 1)];
}

// A result of 0 may also be a real zero or a number outside the 32-bit range; use `item` where the
// difference matters.
qint32 AppleEventDescriptor::int32Item(qsizetype index) const
{
    const AppleEventDescriptor* value = item(index);
    return value ? value->int32Value().value_or(0) : 0;
}

std::optional<QString> AppleEventDescriptor::textItem(qsizetype index) const
{
    const AppleEventDescriptor* value = item(index);
    return value ? value->stringValue() : std::nullopt;
}

std::optional<QDateTime> AppleEventDescriptor::dateItem(qsizetype index) const
{
    const AppleEventDescriptor* value = item(index);
    return value ? value->dateValue() : std::nullopt;
}

bool AppleEventDescriptor::booleanItem(qsizetype index) const
{
    const AppleEventDescriptor* value = item(index);
    return value && value->booleanValue().value_or(false);
}

// Numbers are included as text and other entries dropped, so {"a", true, 5} gives "a", "5" and
// positions may shift.
std::vector<QString> AppleEventDescriptor::textList() const
{
    std::vector<QString> texts;
    if (const List* items = list())
        for (const AppleEventDescriptor& entry : *items)
            if (std::optional<QString> text = entry.stringValue())
                texts.push_back(std::move(*text));
    return texts;
}

} // namespace scrivla::platform
