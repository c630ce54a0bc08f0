// Narrowing of captured reply context to the one parcel a mail is about.

#include "CaptureContextError.h"
#include "CapturedReference.h"
#include "CapturedReplyContext.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <algorithm>
#include <optional>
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

namespace {

// The text kept to its best block; none with fewer than two blocks. The
// mail is read only when there are blocks to score. A search for the blocks
// that gives up cannot tell which parcels the text holds, and one that gives
// up while scoring cannot tell which block is best: as ambiguous as a tie,
// never the whole text or a block that only looks best.
template <typename Identity>
std::optional<QString> narrowedBlocks(const QString& text, const Regex& blockPattern, const Identity& identity)
{
    bool timedOut = false;
    const std::vector<RegexMatch> blocks = allMatchesWithinLimit(blockPattern, text, &timedOut);
    if (timedOut)
        throw CaptureContextError(CaptureContextErrorCase::ambiguousShipment);
    if (blocks.size() < 2)
        return std::nullopt;
    const CapturedReference::MailIdentity& mail = identity();
    std::vector<int> scores;
    bool scoringTimedOut = false;
    for (const RegexMatch& block : blocks)
        scores.push_back(CapturedReference::identityScore(block.captured(text), mail, &scoringTimedOut));
    const int best = *std::ranges::max_element(scores);
    if (scoringTimedOut || best <= 0 || std::ranges::count(scores, best) > 1)
        throw CaptureContextError(CaptureContextErrorCase::ambiguousShipment);

    QString kept = text;
    for (std::size_t index = blocks.size(); index-- > 0;) {
        if (scores[index] == best)
            continue;
        kept.remove(blocks[index].whole.start, blocks[index].whole.end - blocks[index].whole.start);
    }
    return text::trimmed(kept);
}

} // namespace

QString CapturedReference::narrowedText(const QString& structured, const MailIdentity& mail)
{
    return narrowedBlocks(structured, CapturedReplyContext::shipmentBlockPattern(),
                          [&mail]() -> const MailIdentity& { return mail; })
        .value_or(structured);
}

CapturedReplyContext CapturedReplyContext::narrowed(const CapturedReplyContext& context, const Regex& blockPattern,
                                                    const QString& message, const QString& recipient)
{
    std::optional<CapturedReference::MailIdentity> mail;
    const std::optional<QString> text =
        narrowedBlocks(context.text, blockPattern, [&]() -> const CapturedReference::MailIdentity& {
            return mail.emplace(CapturedReference::mailIdentity(message, recipient));
        });
    if (!text)
        return context;
    return make(context.id, context.kind, *text, context.sourceApp, context.capturedAt, context.verified);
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
