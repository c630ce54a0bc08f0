/*
 * Runs ICU regular expressions over Qt strings and reports matches as UTF-16 offsets. A Regex
 * compiles its pattern once and makes a new matcher for each search; ICU failures become
 * RegexError. Some searches first find candidate positions cheaply and test the pattern only
 * there, keeping a resume position so that matches do not overlap. The functions with a limit turn
 * a timeout into an empty result or unchanged text and count it per thread, which
 * SearchTimeoutWatch reads. FixedPattern chooses the search by how its pattern opens and matches
 * nothing when the pattern does not compile.
 */
#include "Regex.h"

#include "Log.h"

#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>

namespace scrivla {

QString userMessage(RegexErrorCase code)
{
    switch (code) {
    case RegexErrorCase::invalidPattern: return QStringLiteral("A text pattern is not valid.");
    case RegexErrorCase::timedOut: return QStringLiteral("The text took too long to examine.");
    case RegexErrorCase::failed: return QStringLiteral("The text could not be examined.");
    }
    return {};
}

namespace {

// Wraps the string's buffer without copying it, so the QString must outlive the result and stay
// unchanged meanwhile. The false argument tells ICU not to count on a terminating zero.
icu::UnicodeString alias(const QString& text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// A timeout is also a failure code, so it has to be tested first; withinLimit absorbs that case
// alone and lets the others through.
void check(UErrorCode status)
{
    if (status == U_REGEX_TIME_OUT)
        throw RegexError(RegexErrorCase::timedOut);
    if (U_FAILURE(status))
        throw RegexError(RegexErrorCase::failed);
}

// Set by ZeroSearchTimeLimit for its own thread: while true, a search that has a time limit fails
// as timed out before it starts, and one without a limit runs as usual.
thread_local bool t_zeroTimeLimit = false;

// A matcher over `subject`; `subject` must outlive it (the buffer is aliased).
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& subject,
                                               std::int32_t timeLimit)
{
    if (timeLimit > 0 && t_zeroTimeLimit)
        throw RegexError(RegexErrorCase::timedOut);
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(subject, status));
    check(status);
    if (timeLimit > 0) {
        matcher->setTimeLimit(timeLimit, status);
        check(status);
    }
    return matcher;
}

// Must follow a successful find or lookingAt. Group 1 is stored at index 0 of groups, and a group
// that took no part in the match has start and end -1. One check at the end is enough, because ICU
// calls leave a failed status as it is.
RegexMatch currentMatch(icu::RegexMatcher& matcher)
{
    UErrorCode status = U_ZERO_ERROR;
    RegexMatch match;
    match.whole = {matcher.start(status), matcher.end(status)};
    const int32_t count = matcher.groupCount();
    match.groups.reserve(size_t(count));
    for (int32_t group = 1; group <= count; ++group)
        match.groups.push_back({matcher.start(group, status), matcher.end(group, status)});
    check(status);
    return match;
}

} // namespace

// The earlier value is kept and put back by the destructor, so nested guards on one thread end in
// the right order.
ZeroSearchTimeLimit::ZeroSearchTimeLimit() : m_outer(t_zeroTimeLimit)
{
    t_zeroTimeLimit = true;
}

ZeroSearchTimeLimit::~ZeroSearchTimeLimit()
{
    t_zeroTimeLimit = m_outer;
}

// Index 0 is the whole match and index 2 reads groups[1]. The subject must be the text that was
// searched, since a match holds offsets only. A group that took no part gives a null string.
QString RegexMatch::captured(const QString& subject, int index) const
{
    const Span& span = index == 0 ? whole : groups.at(size_t(index - 1));
    if (span.start < 0)
        return {};
    return subject.mid(span.start, span.end - span.start);
}

Regex::Regex(const QString& pattern, std::uint32_t flags, std::int32_t timeLimit)
    : m_source(pattern), m_timeLimit(timeLimit)
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    // A pattern that does not compile throws here, so a constructed Regex has a compiled pattern
    // and the searches use it without a test.
    m_pattern.reset(icu::RegexPattern::compile(alias(m_source), flags, parseError, status));
    if (U_FAILURE(status) || !m_pattern)
        throw RegexError(RegexErrorCase::invalidPattern);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

// True only when the pattern covers the whole text; contains accepts a match at any place.
bool Regex::matches(const QString& text) const
{
    const icu::UnicodeString subject = alias(text);
    auto matcher = makeMatcher(*m_pattern, subject, m_timeLimit);
    UErrorCode status = U_ZERO_ERROR;
    const bool result = matcher->matches(status);
    check(status);
    return result;
}

bool Regex::contains(const QString& text) const
{
    return firstMatch(text).has_value();
}

std::optional<RegexMatch> Regex::firstMatch(const QString& text, qsizetype from) const
{
    // A start equal to the length is allowed, so an empty match at the very end can still be
    // found.
    if (from < 0 || from > text.size())
        return std::nullopt;
    const icu::UnicodeString subject = alias(text);
    auto matcher = makeMatcher(*m_pattern, subject, m_timeLimit);
    UErrorCode status = U_ZERO_ERROR;
    // Starting at an offset does not cut the text off: look-behind still sees what comes before
    // it.
    const bool found = matcher->find(int64_t(from), status);
    check(status);
    if (!found)
        return std::nullopt;
    return currentMatch(*matcher);
}

std::vector<RegexMatch> Regex::allMatches(const QString& text) const
{
    const icu::UnicodeString subject = alias(text);
    auto matcher = makeMatcher(*m_pattern, subject, m_timeLimit);
    std::vector<RegexMatch> result;
    for (;;) {
        UErrorCode status = U_ZERO_ERROR;
        // Each call goes on from the previous match, and ICU itself steps past an empty one, so
        // the loop ends.
        const bool found = matcher->find(status);
        check(status);
        if (!found)
            break;
        result.push_back(currentMatch(*matcher));
    }
    return result;
}

// Tests the pattern only at the given starts, which must be in ascending order. The result equals
// that of allMatches as long as the starts include each place where a match can begin.
std::vector<RegexMatch> Regex::allMatchesAt(const QString& text, const std::vector<qsizetype>& starts,
                                           std::size_t most) const
{
    if (starts.empty())
        return {};
    const icu::UnicodeString subject = alias(text);
    auto matcher = makeMatcher(*m_pattern, subject, m_timeLimit);
    std::vector<RegexMatch> result;
    // Where the search would go on from: a match's end, or past an empty one.
    qsizetype resume = 0;
    for (const qsizetype start : starts) {
        // A start inside the previous match is passed over, as a whole search would do: with
        // starts 0, 2 and 5 and a match from 0 to 3, resume is 3, so 2 is skipped and 5 is tested.
        if (start < resume || start > text.size())
            continue;
        UErrorCode status = U_ZERO_ERROR;
        // Anchored at `start`, with the whole text still around it for look-behind and \b.
        const bool found = matcher->lookingAt(int64_t(start), status);
        check(status);
        if (!found)
            continue;
        RegexMatch match = currentMatch(*matcher);
        resume = match.whole.end;
        // An empty match must still move the search on, by a whole character: at 4 in front of a
        // surrogate pair, resume becomes 6, not 5.
        if (match.whole.end == match.whole.start) {
            const bool pair = resume + 1 < text.size() && text.at(resume).isHighSurrogate()
                              && text.at(resume + 1).isLowSurrogate();
            resume += pair ? 2 : 1;
        }
        result.push_back(std::move(match));
        if (result.size() >= most)
            break;
    }
    return result;
}

namespace {

// Where ICU's `^` sees a line start in multi-line mode.
bool isLineTerminator(char16_t unit)
{
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

// ICU's `\s`: the White_Space property, whose characters are all single units.
bool isWhiteSpace(char16_t unit)
{
    return u_isUWhiteSpace(UChar32(unit));
}

// The match the matcher found by `lookingAt`, and the place the search goes on from.
RegexMatch takeMatch(icu::RegexMatcher& matcher, qsizetype& resume)
{
    RegexMatch match = currentMatch(matcher);
    // An empty match at 4 sets resume to 5, so the callers' loops make progress.
    resume = match.whole.end > match.whole.start ? match.whole.end : match.whole.start + 1;
    return match;
}

} // namespace

// For patterns that match from a line start, through optional white space, to one of the words. It
// finds the words first, walks back from each to a line start and tests the pattern there, so
// lines without such a word cost no regex attempt. Matches that begin elsewhere are not found.
std::vector<RegexMatch> Regex::allLineMatches(const QString& text, const std::vector<QString>& words,
                                              std::size_t most) const
{
    const std::vector<qsizetype> wordStarts = caselessStarts(text, words);
    if (wordStarts.empty() || most == 0)
        return {};
    const icu::UnicodeString subject = alias(text);
    auto matcher = makeMatcher(*m_pattern, subject, m_timeLimit);
    // As the whole search takes them: never between the two units of a CR LF.
    const auto lineStart = [&text](qsizetype at) {
        if (at == 0)
            return true;
        const char16_t before = text.at(at - 1).unicode();
        return isLineTerminator(before) && !(before == u'\r' && at < text.size() && text.at(at) == u'\n');
    };
    std::vector<RegexMatch> result;
    qsizetype resume = 0;
    for (const qsizetype word : wordStarts) {
        if (word < resume)
            continue;
        // The first line start in the white space before the word that the
        // search has not passed yet.
        qsizetype first = word;
        // Goes back over white space, line breaks included, but not into the previous match, then
        // forward to the first line start. In "a\n  to" the word is at 4; the walk back stops at
        // 1, which is no line start, and the walk forward settles on 2.
        while (first > resume && isWhiteSpace(text.at(first - 1).unicode()))
            --first;
        while (first < word && !lineStart(first))
            ++first;
        // The word stands in the middle of a line, with other text before it.
        if (!lineStart(first))
            continue;
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher->lookingAt(int64_t(first), status);
        check(status);
        if (!found)
            continue;
        result.push_back(takeMatch(*matcher, resume));
        if (result.size() >= most)
            break;
    }
    return result;
}

// Tries the pattern only where a match of run begins. Both matchers read the same aliased text,
// and each keeps the time limit of its own Regex.
std::vector<RegexMatch> Regex::allRunMatches(const QString& text, const Regex& run, std::size_t most) const
{
    const icu::UnicodeString subject = alias(text);
    auto matcher = makeMatcher(*m_pattern, subject, m_timeLimit);
    auto runMatcher = makeMatcher(*run.m_pattern, subject, run.m_timeLimit);
    std::vector<RegexMatch> result;
    qsizetype resume = 0;
    // An empty match at the end leaves resume one past the length, where find would report an
    // index error, so the bound is tested first.
    while (resume <= text.size() && result.size() < most) {
        UErrorCode status = U_ZERO_ERROR;
        const bool runFound = runMatcher->find(int64_t(resume), status);
        check(status);
        if (!runFound)
            break;
        const qsizetype start = runMatcher->start(status);
        const qsizetype end = runMatcher->end(status);
        check(status);
        const bool found = matcher->lookingAt(int64_t(start), status);
        check(status);
        if (found)
            result.push_back(takeMatch(*matcher, resume));
        else
            resume = end > start ? end : start + 1;
    }
    return result;
}

// ICU reads the replacement as a template, in which $1 stands for a group and a backslash escapes
// the next character.
QString Regex::replace(const QString& text, const QString& replacement, bool all) const
{
    const icu::UnicodeString subject = alias(text);
    auto matcher = makeMatcher(*m_pattern, subject, m_timeLimit);
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString result =
        all ? matcher->replaceAll(alias(replacement), status) : matcher->replaceFirst(alias(replacement), status);
    check(status);
    return toQString(result);
}

QString Regex::replaceAll(const QString& text, const QString& replacement) const
{
    return replace(text, replacement, true);
}

QString Regex::replaceFirst(const QString& text, const QString& replacement) const
{
    return replace(text, replacement, false);
}

// Puts a backslash before each ASCII punctuation character, so a.b becomes a\.b. Letters and
// digits stay bare because a backslash would give many of them a special meaning.
QString Regex::escapedLiteral(const QString& text)
{
    QString result;
    result.reserve(text.size() * 2);
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        // The range test comes first because ispunct is undefined for values beyond unsigned char.
        const bool punctuation = unit < 0x80 && std::ispunct(int(unit));
        if (punctuation)
            result.append(u'\\');
        result.append(character);
    }
    return result;
}

namespace {

// Whether the full case folding of the character at `index` holds an ASCII
// unit, so that it may match part of an ASCII word without regard to case
// (ſ, the Kelvin sign, ligatures such as ﬆ).
bool foldsTowardsAscii(const char16_t* data, qsizetype size, qsizetype index)
{
    // A surrogate pair is folded as one character of two units; a lone surrogate is taken by
    // itself.
    const qsizetype width = QChar::isHighSurrogate(data[index]) && index + 1 < size
                                    && QChar::isLowSurrogate(data[index + 1])
                                ? 2
                                : 1;
    // Full folding can make several units from one character: ß becomes ss and so counts, while é
    // stays beyond ASCII and does not.
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = u_strFoldCase(folded, 8, reinterpret_cast<const UChar*>(data + index), int32_t(width),
                                         U_FOLD_CASE_DEFAULT, &status);
    // When in doubt the position stays a candidate; the pattern itself decides later.
    if (U_FAILURE(status))
        return true;
    return std::any_of(folded, folded + length, [](UChar unit) { return unit < 0x80; });
}

} // namespace

// Lists, in ascending order and once each, the positions where one of the words may begin, with a
// few false candidates that the pattern then rejects. The words must be lower-case, since only the
// text's letters are lowered before comparing.
std::vector<qsizetype> Regex::caselessStarts(const QString& text, const std::vector<QString>& words)
{
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    const auto lower = [](char16_t unit) -> char16_t { return unit >= u'A' && unit <= u'Z' ? unit + 32 : unit; };
    // The words each ASCII character may begin, as bits.
    std::array<std::uint64_t, 128> beginning{};
    // With the words from, to and fwd, the entry for f holds bits 0 and 2 (value 5) and the entry
    // for t holds bit 1 (value 2). The mask has room for 64 words; later ones and those that begin
    // beyond ASCII are not entered.
    for (std::size_t index = 0; index < words.size() && index < 64; ++index)
        if (!words[index].isEmpty() && words[index].front().unicode() < 0x80)
            beginning[words[index].front().unicode()] |= std::uint64_t(1) << index;
    // Compared unit by unit while the text is ASCII; a character beyond
    // ASCII ends the comparison, which counts as a possible match when it
    // could fold to ASCII.
    const auto mayBeginAt = [&](qsizetype start, const QString& word) {
        for (qsizetype offset = 1; offset < word.size(); ++offset) {
            if (start + offset >= size)
                return false;
            const char16_t unit = data[start + offset];
            // The rest of the word is not compared, because one folded character may stand for
            // several letters and the offsets would no longer line up.
            if (unit >= 0x80)
                return foldsTowardsAscii(data, size, start + offset);
            if (lower(unit) != word.at(offset).unicode())
                return false;
        }
        return true;
    };
    std::vector<qsizetype> starts;
    for (qsizetype index = 0; index < size; ++index) {
        const char16_t unit = data[index];
        if (unit >= 0x80) {
            // The pair was already judged as a whole at its first unit.
            const bool secondOfPair = QChar::isLowSurrogate(unit) && index > 0 && QChar::isHighSurrogate(data[index - 1]);
            if (!secondOfPair && foldsTowardsAscii(data, size, index))
                starts.push_back(index);
            continue;
        }
        std::uint64_t candidates = beginning[lower(unit)];
        while (candidates != 0) {
            const int word = std::countr_zero(candidates);
            // Clears the lowest set bit, so 5 becomes 4 and the next round takes word 2.
            candidates &= candidates - 1;
            if (mayBeginAt(index, words[std::size_t(word)])) {
                starts.push_back(index);
                // One fitting word is enough; going on could list the same position twice.
                break;
            }
        }
    }
    return starts;
}

// Returns the pieces between matches, empty ones included: "a,,b" split at commas gives "a", ""
// and "b". A text without a match comes back as a single piece.
QStringList Regex::split(const QString& text) const
{
    QStringList parts;
    qsizetype last = 0;
    for (const RegexMatch& match : allMatches(text)) {
        if (match.whole.end == match.whole.start && match.whole.start == 0)
            continue; // an empty match at the start splits nothing off
        parts.append(text.mid(last, match.whole.start - last));
        last = match.whole.end;
    }
    parts.append(text.mid(last));
    return parts;
}

namespace {

const Log& searchLog()
{
    static const Log instance("TextSearch");
    return instance;
}

// Counts the timeouts absorbed on this thread; SearchTimeoutWatch only looks at whether it has
// changed.
thread_local quint64 t_timeouts = 0;

// Runs a search and turns a timeout into an empty result; other errors pass on to the caller. The
// flag is set to true but never cleared, so the caller must initialise it and can share one flag
// among several searches.
template <typename Result, typename Search>
Result withinLimit(const QString& text, bool* timedOut, Search search)
{
    try {
        return search();
    } catch (const RegexError& error) {
        if (error.code() != RegexErrorCase::timedOut)
            throw;
        // Only the length is logged, not the text.
        searchLog().warning(QStringLiteral("A text pattern search timed out: length=%1").arg(Log::pub(qint64(text.size()))));
        if (timedOut)
            *timedOut = true;
        ++t_timeouts;
        return Result{};
    }
}

} // namespace

std::optional<RegexMatch> firstMatchWithinLimit(const Regex& pattern, const QString& text, bool* timedOut)
{
    return withinLimit<std::optional<RegexMatch>>(text, timedOut, [&] { return pattern.firstMatch(text); });
}

std::vector<RegexMatch> allMatchesWithinLimit(const Regex& pattern, const QString& text, bool* timedOut)
{
    return withinLimit<std::vector<RegexMatch>>(text, timedOut, [&] { return pattern.allMatches(text); });
}

std::vector<RegexMatch> allMatchesAtWithinLimit(const Regex& pattern, const QString& text,
                                                const std::vector<qsizetype>& starts, bool* timedOut)
{
    return withinLimit<std::vector<RegexMatch>>(text, timedOut, [&] { return pattern.allMatchesAt(text, starts); });
}

namespace {

QString replacedWithinLimit(const Regex& pattern, const QString& text, const QString& replacement, bool* timedOut)
{
    // Uses a flag of its own because the caller's may already be true from an earlier search.
    // After a timeout the text comes back unchanged instead of empty.
    bool stopped = false;
    QString result = withinLimit<QString>(text, &stopped, [&] { return pattern.replaceAll(text, replacement); });
    if (stopped && timedOut)
        *timedOut = true;
    return stopped ? text : result;
}

} // namespace

// False means either no match or a timeout; only the flag tells them apart.
bool containsWithinLimit(const Regex& pattern, const QString& text, bool* timedOut)
{
    return firstMatchWithinLimit(pattern, text, timedOut).has_value();
}

// Remembers the count at construction, so earlier timeouts do not show. The counter is per thread,
// so timedOut must be asked on the thread that built the watch and ran the searches.
SearchTimeoutWatch::SearchTimeoutWatch() : m_start(t_timeouts) {}

bool SearchTimeoutWatch::timedOut() const
{
    return t_timeouts != m_start;
}

// A pattern that does not compile leaves m_regex empty instead of throwing; searches then find
// nothing and replacedAll returns its text unchanged.
FixedPattern::FixedPattern(const QString& pattern, std::uint32_t flags)
{
    try {
        m_regex.emplace(pattern, flags, textRuleTimeLimit);
    } catch (const RegexError&) {
    }
}

FixedPattern::FixedPattern(const QString& pattern, std::uint32_t flags, std::vector<QString> leadingWords)
    : FixedPattern(pattern, flags)
{
    // Without words the word search would pass over ordinary places, so an empty list selects the
    // full search. The list must be examined before it is moved away.
    m_opening = leadingWords.empty() ? Opening::anywhere : Opening::words;
    m_leadingWords = std::move(leadingWords);
}

FixedPattern FixedPattern::openingLines(const QString& pattern, std::uint32_t flags, std::vector<QString> leadingWords)
{
    FixedPattern result(pattern, flags, std::move(leadingWords));
    result.m_opening = Opening::lines;
    return result;
}

FixedPattern FixedPattern::openingRun(const QString& pattern, std::uint32_t flags, const QString& runSet)
{
    FixedPattern result(pattern, flags);
    result.m_opening = Opening::run;
    try {
        // The plus sign must apply to the whole of runSet, so it has to be a single item: [a-z]
        // becomes [a-z]+.
        result.m_run.emplace(runSet + u'+', flags, textRuleTimeLimit);
    } catch (const RegexError&) {
        // Dropping the main pattern too keeps searched from reaching an empty m_run, since the
        // callers test only m_regex.
        result.m_regex.reset();
    }
    return result;
}

// Callers must have checked that m_regex is set, and they wrap the call in withinLimit because a
// timeout is thrown from here. For a pattern that may open anywhere, a limit of 1 stops at the
// first match and any other value returns all matches.
std::vector<RegexMatch> FixedPattern::searched(const QString& text, std::size_t most) const
{
    switch (m_opening) {
    case Opening::anywhere:
        if (most == 1) {
            std::optional<RegexMatch> first = m_regex->firstMatch(text);
            return first ? std::vector<RegexMatch>{std::move(*first)} : std::vector<RegexMatch>{};
        }
        return m_regex->allMatches(text);
    case Opening::words: return m_regex->allMatchesAt(text, Regex::caselessStarts(text, m_leadingWords), most);
    case Opening::lines: return m_regex->allLineMatches(text, m_leadingWords, most);
    case Opening::run: return m_regex->allRunMatches(text, *m_run, most);
    }
    return {};
}

std::optional<RegexMatch> FixedPattern::firstMatch(const QString& text, bool* timedOut) const
{
    if (!m_regex)
        return std::nullopt;
    return withinLimit<std::optional<RegexMatch>>(text, timedOut, [&]() -> std::optional<RegexMatch> {
        std::vector<RegexMatch> found = searched(text, 1);
        if (found.empty())
            return std::nullopt;
        return std::move(found.front());
    });
}

bool FixedPattern::foundIn(const QString& text, bool* timedOut) const
{
    return firstMatch(text, timedOut).has_value();
}

std::vector<RegexMatch> FixedPattern::allMatches(const QString& text, bool* timedOut) const
{
    if (!m_regex)
        return {};
    return withinLimit<std::vector<RegexMatch>>(
        text, timedOut, [&] { return searched(text, std::numeric_limits<std::size_t>::max()); });
}

QString FixedPattern::replacedAll(const QString& text, const QString& replacement, bool* timedOut) const
{
    if (!m_regex)
        return text;
    // These two kinds are replaced by ICU over the whole text. The line and run kinds have to use
    // their own search, so that exactly the matches allMatches reports are replaced.
    if (m_opening == Opening::anywhere || m_opening == Opening::words)
        return replacedWithinLimit(*m_regex, text, replacement, timedOut);
    bool stopped = false;
    const std::vector<RegexMatch> matches = allMatches(text, &stopped);
    if (stopped) {
        if (timedOut)
            *timedOut = true;
        return text;
    }
    QString result;
    result.reserve(text.size());
    qsizetype kept = 0;
    for (const RegexMatch& match : matches) {
        // Copies the text between matches: in "abcdef" with a match from 2 to 4 and the
        // replacement X, it adds ab, then X, then ef after the loop. The replacement goes in as it
        // stands, without expanding $1.
        result.append(QStringView(text).sliced(kept, match.whole.start - kept));
        result.append(replacement);
        kept = match.whole.end;
    }
    result.append(QStringView(text).sliced(kept));
    return result;
}

// Uses the caller's starts instead of the pattern's own opening. There is no flag to pass, so a
// caller learns of a timeout through SearchTimeoutWatch.
std::vector<RegexMatch> FixedPattern::allMatchesAt(const QString& text, const std::vector<qsizetype>& starts) const
{
    return m_regex ? allMatchesAtWithinLimit(*m_regex, text, starts) : std::vector<RegexMatch>{};
}

// Gives the whole text of each match in order; a timeout gives an empty list, just as no match
// does.
QStringList FixedPattern::matchedTexts(const QString& text) const
{
    QStringList result;
    for (const RegexMatch& match : allMatches(text))
        result.append(match.captured(text));
    return result;
}

} // namespace scrivla
