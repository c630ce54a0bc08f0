/*
 * Finds which way of reading a body gives back a known text, and later reads the body in that same
 * way, so that like is compared with like.
 */
#include "NativeDraftContext.h"

#include "ScrivlaCore/Support/Text.h"

namespace scrivla {

std::optional<NativeDraftContextRepresentation> contextRepresentation(platform::Accessibility& accessibility,
                                                                      const platform::AXUIElement& body,
                                                                      const QString& context, const Clock& clock)
{
    // The comparison is canonical and not by code unit, as the text may have been read at another
    // time or through another attribute.
    if (const auto exact = ax::fullText(accessibility, body); exact && text::canonicallyEqual(*exact, context))
        return NativeDraftContextRepresentation::exact;
    if (const auto visible = ax::collectVisibleText(accessibility, body, clock);
        visible && text::canonicallyEqual(*visible, context))
        return NativeDraftContextRepresentation::visible;
    return std::nullopt;
}

QString readDraftContext(platform::Accessibility& accessibility, const platform::AXUIElement& body,
                         NativeDraftContextRepresentation representation, const Clock& clock)
{
    // Wrapped in functions, so neither reading happens before `read` calls for it.
    return read(
        representation, [&] { return ax::fullText(accessibility, body); },
        [&] { return ax::collectVisibleText(accessibility, body, clock); });
}

} // namespace scrivla
