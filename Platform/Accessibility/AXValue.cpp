/*
 * Reads typed values out of the variant in AXValue. Most accessors go through get<T>() and answer
 * nothing for any other type; integer() and number() also convert between the two numeric types,
 * and elements() unpacks a list.
 */
#include "AXValue.h"

#include <cmath>

namespace scrivla::platform {

AXValue::AXValue(const std::vector<AXUIElement>& elements)
{
    List list;
    list.reserve(elements.size());
    // Each element becomes an AXValue of its own, in the same order; an empty vector still makes a
    // list.
    for (const AXUIElement& element : elements)
        list.emplace_back(element);
    m_value = std::move(list);
}

std::optional<QString> AXValue::text() const
{
    return get<QString>();
}

std::optional<qint64> AXValue::integer() const
{
    if (const auto* integer = std::get_if<qint64>(&m_value))
        return *integer;
    if (const auto* real = std::get_if<double>(&m_value)) {
        // Only reals that are exactly an integer of the 64-bit range.
        if (std::isfinite(*real) && std::trunc(*real) == *real && *real >= -0x1p63 && *real < 0x1p63)
            return qint64(*real);
    }
    return std::nullopt;
}

std::optional<double> AXValue::number() const
{
    if (const auto* integer = std::get_if<qint64>(&m_value))
        return double(*integer);
    return get<double>();
}

std::optional<bool> AXValue::boolean() const
{
    return get<bool>();
}

std::optional<AXUIElement> AXValue::element() const
{
    return get<AXUIElement>();
}

const AXValue::List* AXValue::list() const
{
    // Points into this value, so it lasts only until the value is changed or destroyed.
    return std::get_if<List>(&m_value);
}

std::optional<std::vector<AXUIElement>> AXValue::elements() const
{
    const List* items = list();
    if (!items)
        return std::nullopt;
    std::vector<AXUIElement> result;
    result.reserve(items->size());
    for (const AXValue& item : *items) {
        auto element = item.element();
        // One item of another type fails the whole read rather than being skipped. An empty list
        // answers an empty vector.
        if (!element)
            return std::nullopt;
        result.push_back(std::move(*element));
    }
    return result;
}

std::optional<AXRange> AXValue::range() const
{
    return get<AXRange>();
}

std::optional<AXPoint> AXValue::point() const
{
    return get<AXPoint>();
}

std::optional<AXSize> AXValue::size() const
{
    return get<AXSize>();
}

std::optional<AXRect> AXValue::rect() const
{
    return get<AXRect>();
}

std::optional<AXAttributedText> AXValue::attributedText() const
{
    return get<AXAttributedText>();
}

std::optional<AXTextMarker> AXValue::textMarker() const
{
    return get<AXTextMarker>();
}

std::optional<AXTextMarkerRange> AXValue::textMarkerRange() const
{
    return get<AXTextMarkerRange>();
}

std::optional<AXError> AXValue::error() const
{
    return get<AXError>();
}

} // namespace scrivla::platform
