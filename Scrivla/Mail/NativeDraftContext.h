#pragma once
// Reading a draft's body as a saved body context was read: its complete text
// (`exact`) or the text of its visible text elements (`visible`), both through
// the Accessibility access layer. Main thread only.

#include "AccessibilitySupport.h"

#include "ScrivlaCore/Compose/NativeDraftContextRepresentation.h"
#include "ScrivlaCore/Support/Clock.h"

#include <QString>

#include <optional>

namespace scrivla {

// The representation whose reading of `body` equals `context`: `exact` when
// its complete text does, else `visible` when its visible text does, else
// none. The visible text is read only when the complete text is absent or
// differs.
std::optional<NativeDraftContextRepresentation> contextRepresentation(platform::Accessibility& accessibility,
                                                                      const platform::AXUIElement& body,
                                                                      const QString& context, const Clock& clock);

// The body's text read in `representation`. Throws `InsertionRefusal`
// `contextUnavailable` when that reading fails.
QString readDraftContext(platform::Accessibility& accessibility, const platform::AXUIElement& body,
                         NativeDraftContextRepresentation representation, const Clock& clock);

} // namespace scrivla
