// Narrowing of captured reply context to the one parcel a mail is about.

#include "CaptureContextError.h"
#include "CapturedReference.h"
#include "CapturedReplyContext.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <vector>

namespace scrivla {

const Regex& CapturedReplyContext::shipmentBlockPattern()
{
    // The lazy repeat can run long on a large text without an end line.
    static const Regex pattern(
        QStringLiteral("(?ms)^\\[(?:Shipping label|Shipment row) \\d+\\]\\n.*?^\\[End (?:shipping label|shipment row)\\]"),
        0, textRuleTimeLimit);
    return pattern;
}

CapturedReplyContext CapturedReplyContext::narrowed(const CapturedReplyContext& context, const Regex& blockPattern,
                                                    const QString& message, const QString& recipient)
{
    const std::vector<RegexMatch> blocks = allMatchesWithinLimit(blockPattern, context.text);
    if (blocks.size() < 2)
        return context;
    std::vector<int> scores;
    for (const RegexMatch& block : blocks)
        scores.push_back(CapturedReference::identityScore(block.captured(context.text), message, recipient));
    const int best = *std::ranges::max_element(scores);
    if (best <= 0 || std::ranges::count(scores, best) > 1)
        throw CaptureContextError(CaptureContextErrorCase::ambiguousShipment);

    QString text = context.text;
    for (std::size_t index = blocks.size(); index-- > 0;) {
        if (scores[index] == best)
            continue;
        text.remove(blocks[index].whole.start, blocks[index].whole.end - blocks[index].whole.start);
    }
    return make(context.id, context.kind, text::trimmed(text), context.sourceApp, context.capturedAt,
                context.verified);
}

QList<CapturedReplyContext> CapturedReplyContext::forReply(const QList<CapturedReplyContext>& contexts,
                                                           const QString& recipient, const QString& message)
{
    const Regex& pattern = shipmentBlockPattern();
    QList<CapturedReplyContext> narrowedContexts;
    for (const CapturedReplyContext& context : contexts)
        narrowedContexts.append(narrowed(context, pattern, message, recipient));
    return narrowedContexts;
}

} // namespace scrivla
