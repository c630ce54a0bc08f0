#include "DraftAccountIdentifier.h"

#include "ScrivlaCore/Support/Regex.h"

#include <algorithm>

namespace scrivla::DraftAccountIdentifier {

QStringList addresses(const QString& fromText)
{
    // An address is a run without blanks, brackets, quotes or separators
    // around one "@".
    static const Regex address(QStringLiteral(R"([^\s<>(),;:"'\[\]@]+@[^\s<>(),;:"'\[\]@]+)"));
    QStringList found;
    for (const RegexMatch& match : address.allMatches(fromText))
        found << match.captured(fromText).toLower();
    return found;
}

QString identify(const QString& fromText, const std::vector<Plan>& plans)
{
    const QStringList written = addresses(fromText);
    const Plan* matched = nullptr;
    for (const Plan& plan : plans) {
        const bool matches = std::ranges::any_of(plan.addresses, [&written](const QString& planAddress) {
            const QString wanted = planAddress.trimmed().toLower();
            // Blank plan addresses are skipped, so an unfilled entry claims no draft.
            return !wanted.isEmpty() && written.contains(wanted);
        });
        if (!matches)
            continue;
        // A second matching plan makes the choice ambiguous, so neither wins.
        if (matched)
            return {};
        matched = &plan;
    }
    return matched ? matched->identifier : QString();
}

} // namespace scrivla::DraftAccountIdentifier
