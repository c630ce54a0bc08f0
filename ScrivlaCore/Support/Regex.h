#pragma once
// Regular expressions in ICU syntax, run by ICU's own engine over the
// QString's UTF-16 buffer, so `$`, `\b`, `\s`, `\w` and inline flags such as
// `(?i)` behave exactly as written.
//
// Compile each fixed pattern once (`static const Regex pattern(u"…"_s);`).
// Patterns with bounded lazy repeats should set a time limit; a search that
// runs past it throws `RegexError(timedOut)`. A Regex is immutable and may be
// used from any thread.

#include "Error.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace scrivla {

enum class RegexErrorCase { invalidPattern, timedOut, failed };
QString userMessage(RegexErrorCase code);

class RegexError : public CaseError<RegexErrorCase> {
public:
    using CaseError::CaseError;
};

struct RegexMatch {
    struct Span {
        qsizetype start = -1; // -1: the group took no part in the match
        qsizetype end = -1;
        bool operator==(const Span&) const = default;
    };
    Span whole;
    std::vector<Span> groups; // groups[0] is group 1

    // Text of group `index` (0 = the whole match); empty when it took no part.
    QString captured(const QString& subject, int index = 0) const;
};

class Regex {
public:
    enum Flag : std::uint32_t {
        caseInsensitive = 2,  // UREGEX_CASE_INSENSITIVE
        multiline = 8,        // UREGEX_MULTILINE
        dotAll = 32,          // UREGEX_DOTALL
    };

    // Throws RegexError(invalidPattern). `timeLimit` is in ICU match-engine
    // steps (about a millisecond each); 0 means no limit.
    explicit Regex(const QString& pattern, std::uint32_t flags = 0, std::int32_t timeLimit = 0);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    const QString& pattern() const { return m_source; }

    // A pattern that matches exactly `text`: every ASCII punctuation character
    // is escaped one by one. Never a \Q…\E quote, which a text holding "\E"
    // would end early.
    static QString escapedLiteral(const QString& text);
    // The places, ascending, where one of `words` (ASCII, lower case, at
    // most 64) may begin under case-insensitive matching: every place it stands in ASCII
    // letters of any case, and to be safe every place where a character
    // beyond ASCII whose case folding holds ASCII could take part in it.
    // The starts for `allMatchesAt` of a pattern that begins with the words.
    static std::vector<qsizetype> caselessStarts(const QString& text, const std::vector<QString>& words);

    // The whole text matches.
    bool matches(const QString& text) const;
    // Some part of the text matches.
    bool contains(const QString& text) const;
    std::optional<RegexMatch> firstMatch(const QString& text, qsizetype from = 0) const;
    std::vector<RegexMatch> allMatches(const QString& text) const;
    // What `allMatches` finds (its first `most`) when no match can begin
    // anywhere but at `starts` (ascending, repeats allowed): only those
    // places are tried, so the text between them is never scanned. Each try
    // has its own time limit.
    std::vector<RegexMatch> allMatchesAt(const QString& text, const std::vector<qsizetype>& starts,
                                         std::size_t most = std::numeric_limits<std::size_t>::max()) const;
    // What `allMatches` finds (its first `most`) for a multi-line pattern
    // whose every match opens with `^\s*` and then one of `words` (as for
    // `caselessStarts`). Every line start of one run of white space reaches
    // the same word, so only the first one the search may use is tried: a
    // long run of blank lines is not walked again from each of its lines.
    std::vector<RegexMatch> allLineMatches(const QString& text, const std::vector<QString>& words,
                                           std::size_t most = std::numeric_limits<std::size_t>::max()) const;
    // What `allMatches` finds (its first `most`) for a pattern whose every
    // match opens with a greedy run of the characters `run` matches (a set
    // with a `+`, compiled with the same flags) that the rest of the pattern
    // cannot begin with. A search that fails from one place in such a run
    // fails from every later place in it, so each run is tried once.
    std::vector<RegexMatch> allRunMatches(const QString& text, const Regex& run,
                                          std::size_t most = std::numeric_limits<std::size_t>::max()) const;
    // `replacement` uses ICU's syntax ($1, \$).
    QString replaceAll(const QString& text, const QString& replacement) const;
    QString replaceFirst(const QString& text, const QString& replacement) const;
    QStringList split(const QString& text) const;

private:
    QString replace(const QString& text, const QString& replacement, bool all) const;

    QString m_source;
    std::int32_t m_timeLimit = 0;
    std::unique_ptr<icu::RegexPattern> m_pattern;
};

// The time limit of the fixed patterns that rules run on mail and document
// text: far above what any of them needs on a real text, it only stops a
// runaway search.
inline constexpr std::int32_t textRuleTimeLimit = 2000;

// Searches on mail or document text. A search that runs past the pattern's
// time limit counts as no match and writes one log line; `timedOut`, when
// given, is then set to true (it is never reset), so a caller can tell that
// its result is incomplete. Other failures still throw.
std::optional<RegexMatch> firstMatchWithinLimit(const Regex& pattern, const QString& text, bool* timedOut = nullptr);
std::vector<RegexMatch> allMatchesWithinLimit(const Regex& pattern, const QString& text, bool* timedOut = nullptr);
std::vector<RegexMatch> allMatchesAtWithinLimit(const Regex& pattern, const QString& text,
                                                const std::vector<qsizetype>& starts, bool* timedOut = nullptr);
bool containsWithinLimit(const Regex& pattern, const QString& text, bool* timedOut = nullptr);

// For tests: while one lives, every search of this thread on a pattern with
// a time limit runs out of time before it starts.
class ZeroSearchTimeLimit {
public:
    ZeroSearchTimeLimit();
    ~ZeroSearchTimeLimit();
    ZeroSearchTimeLimit(const ZeroSearchTimeLimit&) = delete;
    ZeroSearchTimeLimit& operator=(const ZeroSearchTimeLimit&) = delete;

private:
    bool m_outer;
};

// Notices searches of this thread that ran past their time limit while it
// lives, so a caller whose result must not look complete can tell.
class SearchTimeoutWatch {
public:
    SearchTimeoutWatch();
    bool timedOut() const;

private:
    quint64 m_start;
};

// A fixed pattern of a rule set, compiled once with `textRuleTimeLimit`. One
// that does not compile matches nothing and raises no error. Its searches
// follow the rule above.
class FixedPattern {
public:
    explicit FixedPattern(const QString& pattern, std::uint32_t flags = 0);
    // A pattern whose every match begins with one of `leadingWords` (ASCII,
    // lower case) in any case: its searches try only the places where one
    // may begin (`Regex::caselessStarts`), with the same results.
    FixedPattern(const QString& pattern, std::uint32_t flags, std::vector<QString> leadingWords);
    // A multi-line pattern whose every match opens with `^\s*` and then one
    // of `leadingWords`: searched by `Regex::allLineMatches`.
    static FixedPattern openingLines(const QString& pattern, std::uint32_t flags, std::vector<QString> leadingWords);
    // A pattern whose every match opens with a run of `runSet`'s characters
    // (such as "[a-z.]") that the rest cannot begin with: searched by
    // `Regex::allRunMatches`.
    static FixedPattern openingRun(const QString& pattern, std::uint32_t flags, const QString& runSet);

    // None when the pattern did not compile.
    const Regex* regex() const { return m_regex ? &*m_regex : nullptr; }

    // `timedOut`, when given, is set as for the searches above.
    std::optional<RegexMatch> firstMatch(const QString& text, bool* timedOut = nullptr) const;
    bool foundIn(const QString& text, bool* timedOut = nullptr) const;
    std::vector<RegexMatch> allMatches(const QString& text, bool* timedOut = nullptr) const;
    std::vector<RegexMatch> allMatchesAt(const QString& text, const std::vector<qsizetype>& starts) const;
    // The text of every whole match, in order.
    QStringList matchedTexts(const QString& text) const;
    // The text unchanged when the pattern is absent or the search times out.
    // `replacement` uses ICU's syntax, except for the opening-lines and
    // opening-run patterns, which take it literally.
    QString replacedAll(const QString& text, const QString& replacement, bool* timedOut = nullptr) const;

private:
    enum class Opening { anywhere, words, lines, run };

    std::vector<RegexMatch> searched(const QString& text, std::size_t most) const;

    std::optional<Regex> m_regex;
    Opening m_opening = Opening::anywhere;
    std::vector<QString> m_leadingWords;
    std::optional<Regex> m_run;
};

} // namespace scrivla
