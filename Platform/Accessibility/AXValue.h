#pragma once
// The typed values of Accessibility attributes and parameters.
//
// A value holds exactly one of: text, an integer or a real number, a Boolean,
// an element, a list of values, a character range, a point, a size, a
// rectangle, attributed text, an opaque text marker or text-marker range, or
// an error (the slot of an attribute that failed in a multiple-attribute
// read). Each accessor answers the value only when it holds that type.

#include "AXAttributedText.h"
#include "AXError.h"
#include "AXUIElement.h"

#include <QByteArray>
#include <QString>

#include <concepts>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

namespace scrivla::platform {

// A character range {location, length} in UTF-16 units.
struct AXRange {
    qint64 location = 0;
    qint64 length = 0;
    bool operator==(const AXRange&) const = default;
};

struct AXPoint {
    double x = 0;
    double y = 0;
    bool operator==(const AXPoint&) const = default;
};

struct AXSize {
    double width = 0;
    double height = 0;
    bool operator==(const AXSize&) const = default;
};

struct AXRect {
    AXPoint origin;
    AXSize size;
    bool operator==(const AXRect&) const = default;
};

// Positions in an application's text that only the application can read.
// Callers compare them and pass them back; they never look inside.
struct AXTextMarker {
    QByteArray data;
    bool operator==(const AXTextMarker&) const = default;
};

struct AXTextMarkerRange {
    QByteArray data;
    bool operator==(const AXTextMarkerRange&) const = default;
};

// Bits of "AXMenuItemCmdModifiers"; 0 means Command alone.
enum AXMenuItemModifier : int {
    menuItemModifierShift = 1 << 0,
    menuItemModifierOption = 1 << 1,
    menuItemModifierControl = 1 << 2,
    menuItemModifierNoCommand = 1 << 3,
};

// The integer Accessibility uses for "no index".
inline constexpr qint64 axNotFound = std::numeric_limits<qint64>::max();

class AXValue {
public:
    using List = std::vector<AXValue>;

    AXValue(QString text) : m_value(std::move(text)) {}
    AXValue(const char*) = delete; // would silently become a Boolean
    template <std::integral Integer>
        requires(!std::same_as<Integer, bool>)
    AXValue(Integer integer) : m_value(qint64(integer))
    {
    }
    AXValue(double real) : m_value(real) {}
    AXValue(bool boolean) : m_value(boolean) {}
    AXValue(AXUIElement element) : m_value(std::move(element)) {}
    AXValue(List list) : m_value(std::move(list)) {}
    AXValue(const std::vector<AXUIElement>& elements);
    AXValue(AXRange range) : m_value(range) {}
    AXValue(AXPoint point) : m_value(point) {}
    AXValue(AXSize size) : m_value(size) {}
    AXValue(AXRect rect) : m_value(rect) {}
    AXValue(AXAttributedText text) : m_value(std::move(text)) {}
    AXValue(AXTextMarker marker) : m_value(std::move(marker)) {}
    AXValue(AXTextMarkerRange range) : m_value(std::move(range)) {}
    AXValue(AXError error) : m_value(error) {}

    std::optional<QString> text() const;
    // An integer, or a real number with an integral value.
    std::optional<qint64> integer() const;
    // An integer or a real number.
    std::optional<double> number() const;
    std::optional<bool> boolean() const;
    std::optional<AXUIElement> element() const;
    const List* list() const;
    // The list when every item of it is an element.
    std::optional<std::vector<AXUIElement>> elements() const;
    std::optional<AXRange> range() const;
    std::optional<AXPoint> point() const;
    std::optional<AXSize> size() const;
    std::optional<AXRect> rect() const;
    std::optional<AXAttributedText> attributedText() const;
    std::optional<AXTextMarker> textMarker() const;
    std::optional<AXTextMarkerRange> textMarkerRange() const;
    std::optional<AXError> error() const;

    bool operator==(const AXValue&) const = default;

private:
    template <typename T>
    std::optional<T> get() const
    {
        if (const T* value = std::get_if<T>(&m_value))
            return *value;
        return std::nullopt;
    }

    std::variant<QString, qint64, double, bool, AXUIElement, List, AXRange, AXPoint, AXSize, AXRect,
                 AXAttributedText, AXTextMarker, AXTextMarkerRange, AXError>
        m_value;
};

} // namespace scrivla::platform
