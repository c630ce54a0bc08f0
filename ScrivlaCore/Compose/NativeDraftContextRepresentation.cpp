/*
 * Converts the choice between two readings of a draft's text to and from its stored name, and runs
 * the chosen reading.
 */
#include "NativeDraftContextRepresentation.h"

#include "InsertionRefusal.h"

using namespace Qt::Literals::StringLiterals;

namespace scrivla {

QString rawValue(NativeDraftContextRepresentation representation)
{
    switch (representation) {
    case NativeDraftContextRepresentation::exact:
        return u"exact"_s;
    case NativeDraftContextRepresentation::visible:
        return u"visible"_s;
    }
    return {};
}

std::optional<NativeDraftContextRepresentation> fromRawValue(std::type_identity<NativeDraftContextRepresentation>,
                                                             const QString& raw)
{
    return caseWithRawValue<NativeDraftContextRepresentation>(raw);
}

QString read(NativeDraftContextRepresentation representation, const DraftTextReading& exact,
             const DraftTextReading& visible)
{
    // Only the chosen reading is called; when it yields nothing, the other is not tried in its
    // place.
    const DraftTextReading& reading = representation == NativeDraftContextRepresentation::exact ? exact : visible;
    std::optional<QString> text = reading();
    // Only an absent text is refused, while an empty one is returned as it is.
    // ComposeReadiness::prepare answers this refusal with another read.
    if (!text)
        throw InsertionRefusal(InsertionRefusalCase::contextUnavailable);
    return std::move(*text);
}

} // namespace scrivla
