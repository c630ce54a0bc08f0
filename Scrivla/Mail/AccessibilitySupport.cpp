/*
 * Reads text, selections, frames and menu items from accessibility elements and turns failures
 * into absent results. The small readers at the top drop the error code and check the value's
 * type; the later functions are built on them. Body text comes from a plain attribute first, with
 * a second route when that gives nothing usable, and marker selections are converted to integer
 * positions through further queries. Two searches, for visible text and for a menu shortcut, walk
 * the element tree with an explicit stack and stop at a time or element limit.
 */
#include "AccessibilitySupport.h"

#include "Platform/Accessibility/AXNames.h"

#include <algorithm>
#include <unordered_set>

namespace scrivla::ax {

namespace {

using platform::AXCopyOptions;
using platform::AXError;

// The error code ends here: callers cannot tell an unsupported attribute from a timed-out message.
// readableChildren() needs that difference and therefore does not use this helper.
std::optional<AXValue> value(Accessibility& accessibility, const AXUIElement& of, const QString& attribute)
{
    auto result = accessibility.attributeValue(of, attribute);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

std::optional<AXValue> parameterized(Accessibility& accessibility, const AXUIElement& of, const QString& attribute,
                                     const AXValue& parameter)
{
    auto result = accessibility.parameterizedAttributeValue(of, attribute, parameter);
    if (!result)
        return std::nullopt;
    return std::move(*result);
}

// collectVisibleText() leaves out these elements together with everything below them.
bool isSkippedControl(const QString& role)
{
    return role == platform::AXRole::button || role == platform::AXRole::menuButton
           || role == platform::AXRole::popUpButton;
}

// Only consulted for elements without children; a text area that has children contributes through
// them instead.
bool isTextLeaf(const QString& role)
{
    return role == platform::AXRole::staticText || role == platform::AXRole::textArea
           || role == platform::AXRole::textField || role == platform::AXRole::link;
}

} // namespace

AXUIElement applicationElement(Accessibility& accessibility, qint32 processIdentifier)
{
    AXUIElement application = accessibility.applicationElement(processIdentifier);
    application.setMessagingTimeout(messagingTimeout);
    return application;
}

// Absent both when the read fails and when the value is of another type, because the typed
// accessor returns an optional itself.
std::optional<AXUIElement> element(Accessibility& accessibility, const AXUIElement& of, const QString& attribute)
{
    const auto read = value(accessibility, of, attribute);
    return read ? read->element() : std::nullopt;
}

std::optional<QString> string(Accessibility& accessibility, const AXUIElement& of, const QString& attribute)
{
    const auto read = value(accessibility, of, attribute);
    return read ? read->text() : std::nullopt;
}

// An empty list can mean no children or a failed read. Use readableChildren() where the two must
// be told apart.
std::vector<AXUIElement> children(Accessibility& accessibility, const AXUIElement& of)
{
    const auto read = value(accessibility, of, platform::AXAttribute::children);
    auto elements = read ? read->elements() : std::nullopt;
    return elements ? std::move(*elements) : std::vector<AXUIElement>{};
}

std::optional<std::vector<AXUIElement>> readableChildren(Accessibility& accessibility, const AXUIElement& of)
{
    const auto read = accessibility.attributeValue(of, platform::AXAttribute::children);
    if (!read) {
        // These two errors mean that the element has no children, which is an answer; other errors
        // leave the question open.
        if (read.error() == AXError::noValue || read.error() == AXError::attributeUnsupported)
            return std::vector<AXUIElement>{};
        return std::nullopt;
    }
    return read->elements();
}

std::optional<AXRange> selectedTextRange(Accessibility& accessibility, const AXUIElement& of)
{
    const auto read = value(accessibility, of, platform::AXAttribute::selectedTextRange);
    return read ? read->range() : std::nullopt;
}

std::optional<AXRect> frame(Accessibility& accessibility, const AXUIElement& of)
{
    const auto position = value(accessibility, of, platform::AXAttribute::position);
    const auto size = value(accessibility, of, platform::AXAttribute::size);
    const auto point = position ? position->point() : std::nullopt;
    const auto extent = size ? size->size() : std::nullopt;
    if (!point || !extent)
        return std::nullopt;
    return AXRect{*point, *extent};
}

// An empty value is not taken as proof of an empty editor; the character count has to confirm it.
std::optional<QString> fullText(Accessibility& accessibility, const AXUIElement& of)
{
    if (auto text = string(accessibility, of, platform::AXAttribute::value); text && !text->isEmpty())
        return text;
    const auto count = value(accessibility, of, platform::AXAttribute::numberOfCharacters);
    const auto characters = count ? count->integer() : std::nullopt;
    // The cast also rejects negative counts: -1 becomes a huge unsigned number and exceeds the
    // limit.
    if (!characters || quint64(*characters) > fullTextLimit)
        return std::nullopt;
    // Returns a present but empty string, which callers distinguish from an absent, unreadable
    // one.
    if (*characters == 0)
        return QString();
    const auto text = parameterized(accessibility, of, platform::AXParameterizedAttribute::stringForRange, AXRange{0, *characters});
    return text ? text->text() : std::nullopt;
}

std::optional<AXAttributedText> attributedText(Accessibility& accessibility, const AXUIElement& of)
{
    const auto text = fullText(accessibility, of);
    // The limit in fullText() applies only to its counted route, so text that came straight from
    // the value attribute is measured here.
    if (!text || text->size() > attributedTextLimit)
        return std::nullopt;
    const auto rich =
        parameterized(accessibility, of, platform::AXParameterizedAttribute::attributedStringForRange, AXRange{0, text->size()});
    return rich ? rich->attributedText() : std::nullopt;
}

// Unlike in fullText(), an empty answer from the plain attribute is accepted as an empty
// selection; the marker route is taken only when that attribute gives no text.
std::optional<QString> selectedText(Accessibility& accessibility, const AXUIElement& of)
{
    if (auto text = string(accessibility, of, platform::AXAttribute::selectedText))
        return text;
    const auto range = value(accessibility, of, platform::AXAttribute::selectedTextMarkerRange);
    if (!range)
        return std::nullopt;
    // The length serves as a cross-check on the text read next: 0 with "abc", or 5 with an empty
    // string, gives an absent result, while 5 with "abc" passes.
    const auto lengthValue = parameterized(accessibility, of, platform::AXParameterizedAttribute::lengthForTextMarkerRange, *range);
    const auto length = lengthValue ? lengthValue->integer() : std::nullopt;
    if (!length || *length < 0)
        return std::nullopt;
    const auto textValue = parameterized(accessibility, of, platform::AXParameterizedAttribute::stringForTextMarkerRange, *range);
    auto text = textValue ? textValue->text() : std::nullopt;
    // Only the emptiness of the two must agree; lengths are not compared.
    if (!text || (*length == 0) != text->isEmpty())
        return std::nullopt;
    return text;
}

// Takes two queries: the marker range gives a marker at one end, and that marker gives an integer
// index.
std::optional<qint64> index(Accessibility& accessibility, const AXUIElement& of, const QString& parameterizedAttribute,
                            const AXValue& markerRange)
{
    const auto marker = parameterized(accessibility, of, parameterizedAttribute, markerRange);
    if (!marker)
        return std::nullopt;
    const auto indexValue = parameterized(accessibility, of, platform::AXParameterizedAttribute::indexForTextMarker, *marker);
    const auto result = indexValue ? indexValue->integer() : std::nullopt;
    // The not-found constant is refused by name so that it cannot pass for a real position.
    if (!result || *result < 0 || *result == platform::axNotFound)
        return std::nullopt;
    return result;
}

std::optional<AXRange> selectedMarkerRange(Accessibility& accessibility, const AXUIElement& of)
{
    const auto range = value(accessibility, of, platform::AXAttribute::selectedTextMarkerRange);
    if (!range)
        return std::nullopt;
    const auto start = index(accessibility, of, platform::AXParameterizedAttribute::startTextMarkerForTextMarkerRange, *range);
    const auto end = index(accessibility, of, platform::AXParameterizedAttribute::endTextMarkerForTextMarkerRange, *range);
    // Indexes 3 and 8 give {3, 5}, and 3 and 3 give a caret {3, 0}. A reversed pair is refused,
    // since its length would be negative.
    if (!start || !end || *start > *end)
        return std::nullopt;
    return AXRange{*start, *end - *start};
}

std::optional<AXValue::List> attributeValues(Accessibility& accessibility, const AXUIElement& of,
                                             const QStringList& attributes)
{
    auto values = accessibility.attributeValues(of, attributes, AXCopyOptions::none);
    // Callers pick slots by position, so a reply of another size must not get through.
    if (!values || values->size() != std::size_t(attributes.size()))
        return std::nullopt;
    return std::move(*values);
}

// Walks depth first from the root and gathers the text of the leaves. It is all or nothing: a
// failed read or an exceeded limit gives an absent result, never a part of the text.
std::optional<QString> collectVisibleText(Accessibility& accessibility, const AXUIElement& root, const Clock& clock)
{
    // The order fixes the slot numbers used below: 0 children, 1 role, 2 value, 3 title.
    static const QStringList read{platform::AXAttribute::children, platform::AXAttribute::role, platform::AXAttribute::value,
                                  platform::AXAttribute::title};
    // Uptime is used so that setting the system clock cannot stretch or cut the time allowed.
    const Duration deadline = clock.uptime() + visibleTextTimeLimit;
    std::vector<AXUIElement> stack{root};
    std::unordered_set<AXUIElement> visited;
    QStringList pieces;
    int count = 0;
    qsizetype total = 0;
    while (!stack.empty() && count < visibleTextElementLimit && clock.uptime() < deadline) {
        const AXUIElement current = std::move(stack.back());
        stack.pop_back();
        // An element reachable by two paths is read once, and a cycle in the tree cannot keep the
        // walk going.
        if (!visited.insert(current).second)
            continue;
        const auto values = attributeValues(accessibility, current, read);
        if (!values)
            return std::nullopt;
        // Skipped controls and containers count towards the element limit too, since each has cost
        // a message.
        ++count;
        const QString role = (*values)[1].text().value_or(QString());
        if (isSkippedControl(role))
            continue;
        if (const auto children = (*values)[0].elements(); children && !children->empty()) {
            // Pushed in reverse because the stack pops from its end: children A, B, C go in as C,
            // B, A, and A is read first.
            stack.insert(stack.end(), children->rbegin(), children->rend());
            continue;
        }
        if (!isTextLeaf(role))
            continue;
        // An empty value is the piece: it does not fall back to the title.
        const auto piece = (*values)[2].text() ? (*values)[2].text() : (*values)[3].text();
        if (!piece || piece->isEmpty())
            continue;
        // The extra 1 stands for the line feed and is also charged for the last piece, so a single
        // piece of 199,999 units fits and one of 200,000 does not.
        total += piece->size() + 1;
        if (total > visibleTextLimit)
            return std::nullopt;
        pieces << *piece;
    }
    // Elements left over mean that a limit ended the loop. If the last element was read just as
    // the limit was reached, the stack is empty and the result stands.
    if (!stack.empty())
        return std::nullopt;
    if (!pieces.isEmpty())
        return pieces.join(QLatin1Char('\n'));
    // Nothing visible: only a readable empty editor is empty, not unreadable.
    const auto whole = fullText(accessibility, root);
    if (whole && whole->isEmpty())
        return QString();
    return std::nullopt;
}

// Only the menu item's character is lowered, so the caller must pass commandCharacter in lower
// case.
std::optional<AXUIElement> findMenuItem(Accessibility& accessibility, const QString& commandCharacter,
                                        qint32 processIdentifier, const Clock& clock)
{
    const AXUIElement application = applicationElement(accessibility, processIdentifier);
    // The role constant serves as an attribute name here; in macOS accessibility, the menu bar's
    // role and the application's attribute share the name "AXMenuBar".
    const auto menuBar = element(accessibility, application, platform::AXRole::menuBar);
    if (!menuBar)
        return std::nullopt;
    const QDateTime deadline = clock.now().addMSecs(menuSearchTimeLimit.count());
    std::vector<AXUIElement> stack{*menuBar};
    int examined = 0;
    while (!stack.empty() && examined < menuSearchElementLimit && clock.now() < deadline) {
        const AXUIElement current = std::move(stack.back());
        stack.pop_back();
        const auto character = string(accessibility, current, platform::AXAttribute::menuItemCmdChar);
        if (character && character->toLower() == commandCharacter) {
            const auto modifiers = value(accessibility, current, platform::AXAttribute::menuItemCmdModifiers);
            const auto number = modifiers ? modifiers->number() : std::nullopt;
            // In this attribute 0 means Command with no further modifier. An item with other or
            // unreadable modifiers is no match, and the search goes on below it.
            if (number && *number == 0)
                return current;
        }
        const auto items = children(accessibility, current);
        // Pushed in list order, so the last child is examined first, the reverse of
        // collectVisibleText(). Where several items match, the one met first in this order is
        // returned. An unreadable submenu adds nothing and does not end the search.
        stack.insert(stack.end(), items.begin(), items.end());
        ++examined;
    }
    // A shortcut that does not exist and a search cut short by its limits look the same to the
    // caller.
    return std::nullopt;
}

QString rangeDescription(const std::optional<AXRange>& range)
{
    if (!range)
        return QStringLiteral("nil");
    return QString::number(range->location) + QLatin1Char('+') + QString::number(range->length);
}

} // namespace scrivla::ax
