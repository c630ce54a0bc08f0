#pragma once
// Every read the program makes of Mail's elements. None of these operations
// throws, reports an error code or logs: each Accessibility failure becomes an
// absent result (or an empty list where noted), and the caller decides what
// "unreadable" means. Main thread only.
//
// The operations do not set messaging time-outs; every creator of an
// application element for Mail's process uses `applicationElement`, which sets
// the 0.15 s time-out before the first read.

#include "Platform/Accessibility/Accessibility.h"
#include "ScrivlaCore/Support/Clock.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace scrivla::ax {

using platform::Accessibility;
using platform::AXAttributedText;
using platform::AXRange;
using platform::AXRect;
using platform::AXUIElement;
using platform::AXValue;

inline constexpr float messagingTimeout = 0.15f;
inline constexpr quint64 fullTextLimit = 200'000;
inline constexpr qsizetype attributedTextLimit = 200'000;
inline constexpr std::chrono::seconds visibleTextTimeLimit{2};
inline constexpr int visibleTextElementLimit = 2'000;
inline constexpr qsizetype visibleTextLimit = 200'000;
inline constexpr int menuSearchElementLimit = 500;
inline constexpr std::chrono::milliseconds menuSearchTimeLimit{800};

// The application element of a process, with the messaging time-out already set.
AXUIElement applicationElement(Accessibility& accessibility, qint32 processIdentifier);

// The attribute's value when it is an element.
std::optional<AXUIElement> element(Accessibility& accessibility, const AXUIElement& of, const QString& attribute);
// The attribute's value when it is text.
std::optional<QString> string(Accessibility& accessibility, const AXUIElement& of, const QString& attribute);
// "AXChildren" in Accessibility order; empty on any failure.
std::vector<AXUIElement> children(Accessibility& accessibility, const AXUIElement& of);
// "AXChildren": empty when the element has none (no value, or the attribute
// is unsupported); absent for any other failure or a value that is not a
// list of elements.
std::optional<std::vector<AXUIElement>> readableChildren(Accessibility& accessibility, const AXUIElement& of);
std::optional<AXRange> selectedTextRange(Accessibility& accessibility, const AXUIElement& of);
// From "AXPosition" and "AXSize", in screen coordinates.
std::optional<AXRect> frame(Accessibility& accessibility, const AXUIElement& of);
// "AXValue" when it is non-empty text, else the text of the whole character
// range; absent beyond `fullTextLimit` characters. An empty editor gives the
// empty text.
std::optional<QString> fullText(Accessibility& accessibility, const AXUIElement& of);
// The whole text with its attributes, up to `attributedTextLimit` units.
std::optional<AXAttributedText> attributedText(Accessibility& accessibility, const AXUIElement& of);
// "AXSelectedText", else the text of the selected text-marker range.
std::optional<QString> selectedText(Accessibility& accessibility, const AXUIElement& of);
// The index of the text marker that `parameterizedAttribute` gives for
// `markerRange`.
std::optional<qint64> index(Accessibility& accessibility, const AXUIElement& of, const QString& parameterizedAttribute,
                            const AXValue& markerRange);
// The selection {start, length} computed from its text markers.
std::optional<AXRange> selectedMarkerRange(Accessibility& accessibility, const AXUIElement& of);
// Several attributes in one message (errors land in their slots): absent
// when the message fails or does not answer one slot per name. A slot of
// another type than expected counts as absent (the accessors of AXValue).
std::optional<AXValue::List> attributeValues(Accessibility& accessibility, const AXUIElement& of,
                                             const QStringList& attributes);

// The visible text of a subtree: its text leaves in document order, one line
// feed between them; absent when the walk cannot finish within its limits
// (2 s of uptime, 2,000 elements, 200,000 UTF-16 units) or nothing visible
// was found while the root's whole text is absent or not empty.
std::optional<QString> collectVisibleText(Accessibility& accessibility, const AXUIElement& root, const Clock& clock);

// The first of the application's menu items whose shortcut is Command alone
// with `commandCharacter` (compared in lower case), enabled or not; at most
// 500 elements and 0.8 s of wall-clock time are searched.
std::optional<AXUIElement> findMenuItem(Accessibility& accessibility, const QString& commandCharacter,
                                        qint32 processIdentifier, const Clock& clock);

// "nil", or the location and the length joined by "+", e.g. "3+0".
QString rangeDescription(const std::optional<AXRange>& range);

} // namespace scrivla::ax
