#pragma once
// The part of a mail text written by the sender of the message being
// answered: no quoted history, forwarded headers, attribution lines or
// sign-off. Language detection, keyword rules and research queries look at
// this sample rather than at the whole mail.

#include <QString>
#include <QStringView>

#include <optional>

namespace scrivla::ReplyLanguage {

// `isComposeDraft`: the text is the body of an open Mail draft (the user's
// reply above a quoted message), so the quoted message is what is sampled;
// false for the text of a received message. The sample may be empty.
QString sample(const QString& text, bool isComposeDraft);

// The text carries a quoted conversation: an attribution or separator line,
// a quoted line with content, or a forwarded header block.
bool hasQuotedConversation(const QString& text);

// The mail patterns the sample is cut with. Each is written out as an ICU
// regular expression beside its finder; the finder gives the very match ICU's
// backtracking engine gives for it (leftmost start, and the end its first
// successful path reaches), but in time linear in the text and without a time
// limit, so a re-read after every typing pause stays cheap on any draft.
struct PatternMatch {
    qsizetype start = 0;
    qsizetype end = 0;
    bool operator==(const PatternMatch&) const = default;
};

std::optional<PatternMatch> firstAttributionLine(QStringView text);
std::optional<PatternMatch> firstForwardedHeaderBlock(QStringView text);
std::optional<PatternMatch> firstQuotedLine(QStringView text);
std::optional<PatternMatch> firstQuotedLineWithContent(QStringView text);
std::optional<PatternMatch> firstSignOff(QStringView text);
// Applied to one line: it opens with a header name and a colon.
bool isHeaderLine(QStringView line);
// Applied to one line: it opens with a quote marker.
bool startsWithQuoteMarker(QStringView line);
// One level of quote marker, and one space or tab after it, taken from the
// start of every line.
QString withoutQuoteMarkers(QStringView text);

} // namespace scrivla::ReplyLanguage
