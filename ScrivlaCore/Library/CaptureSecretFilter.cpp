/*
 * Rewrites a text in two stages: patterns for keys, tokens and passwords first, then digit runs
 * that pass a card-number checksum. Each pattern searches the output of the one before, and the
 * count adds up the replacements of all stages. The compiled patterns are built once, on first
 * use, and only read afterwards.
 */
#include "CaptureSecretFilter.h"

#include "ScrivlaCore/Support/Regex.h"

#include <QStringView>

#include <unicode/uchar.h>

#include <optional>
#include <vector>

namespace scrivla::CaptureSecretFilter {

namespace {

using namespace Qt::Literals::StringLiterals;

// Applied in this order, each to the result of the one before.
const std::vector<Regex>& secretPatterns()
{
    static const std::vector<Regex> patterns = [] {
        const QString sources[] = {
            // API keys: secret, restricted and publishable, optionally project, test or live.
            u"\\b(?:sk|rk|pk)_(?:proj-|test_|live_)?[A-Za-z0-9_-]{16,}\\b"_s,
            // Cloud access key ids: long-term and temporary.
            u"\\b(?:AKIA|ASIA)[A-Z0-9]{16}\\b"_s,
            // Source-hosting tokens: personal, OAuth, user-to-server, server-to-server, refresh.
            u"\\bgh[pousr]_[A-Za-z0-9]{20,}\\b"_s,
            u"(?i)\\bBearer\\s+[A-Za-z0-9._~+/=\\-]{12,}"_s,
            u"(?i)\\b(?:password|passwd|passwort|heslo|api[ _-]?key|access[ _-]?token|client[ _-]?secret|secret[ _-]?key)\\s*[:=]\\s*\\S+"_s,
            u"\\beyJ[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\.[A-Za-z0-9_-]{8,}\\b"_s,
            // A private-key block, to its end marker or to the end of the text.
            u"-----BEGIN[A-Z ]*PRIVATE KEY-----[\\s\\S]*?(?:-----END[A-Z ]*PRIVATE KEY-----|\\z)"_s,
        };
        std::vector<Regex> compiled;
        for (const QString& source : sources) {
            try {
                compiled.emplace_back(source);
            } catch (const RegexError&) {
                // A pattern that does not compile is skipped.
            }
        }
        return compiled;
    }();
    return patterns;
}

const Regex* cardPattern()
{
    // The optional remembers a failed compile, so it is tried only once; redact then gets a null
    // pointer and leaves out the card stage.
    static const std::optional<Regex> pattern = []() -> std::optional<Regex> {
        try {
            // Matches 13 to 19 digits with at most one space or hyphen between neighbours, so
            // "1234 5678 9012 3456" is a single match. isCardNumber then decides whether it
            // counts.
            return Regex(u"\\b(?:\\d[ -]?){12,18}\\d\\b"_s);
        } catch (const RegexError&) {
            return std::nullopt;
        }
    }();
    return pattern ? &*pattern : nullptr;
}

// Replaces the given matches (in ascending order) by `marker`.
QString replaceSpans(const QString& text, const std::vector<RegexMatch::Span>& spans, const QString& marker)
{
    // The spans are positions in the unchanged text, so the result is built separately; replacing
    // in place would shift the later ones. They must not overlap, or the length passed to sliced
    // would be negative.
    QString result;
    result.reserve(text.size());
    qsizetype position = 0;
    for (const RegexMatch::Span& span : spans) {
        result += QStringView(text).sliced(position, span.start - position);
        result += marker;
        position = span.end;
    }
    result += QStringView(text).sliced(position);
    return result;
}

bool isCardNumber(QStringView candidate)
{
    std::vector<int> digits;
    for (const char32_t codePoint : candidate.toUcs4()) {
        // Gives -1 for the spaces and hyphens, which are left out that way.
        const int32_t value = u_charDigitValue(UChar32(codePoint));
        if (value >= 0)
            digits.push_back(value);
    }
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    // Equal digits can pass the checksum, as sixteen zeros do with a sum of 0, so they are ruled
    // out first.
    bool varied = false;
    for (const int digit : digits)
        varied = varied || digit != digits.front();
    if (!varied)
        return false;
    // The Luhn checksum: from the right, every second digit is doubled, less 9 if the result
    // exceeds 9, so 7 becomes 14 and then 5. A run of zeros ending in 18 gives 8 + 2 = 10 and
    // passes.
    int sum = 0;
    bool doubled = false;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        int value = *it;
        if (doubled) {
            value *= 2;
            if (value > 9)
                value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

} // namespace

Redaction redact(const QString& text)
{
    Redaction result{text, 0};
    for (const Regex& pattern : secretPatterns()) {
        std::vector<RegexMatch::Span> spans;
        for (const RegexMatch& match : pattern.allMatches(result.text))
            spans.push_back(match.whole);
        if (spans.empty())
            continue;
        result.count += int(spans.size());
        result.text = replaceSpans(result.text, spans, u"[REDACTED]"_s);
    }
    const Regex* cards = cardPattern();
    if (!cards)
        return result;
    // Comes after the other patterns, so digits inside an already replaced token are not counted a
    // second time.
    std::vector<RegexMatch::Span> spans;
    for (const RegexMatch& match : cards->allMatches(result.text))
        if (isCardNumber(QStringView(result.text).sliced(match.whole.start, match.whole.end - match.whole.start)))
            spans.push_back(match.whole);
    result.count += int(spans.size());
    result.text = replaceSpans(result.text, spans, u"[REDACTED CARD]"_s);
    return result;
}

} // namespace scrivla::CaptureSecretFilter
