#include "Regex.h"

#include "Log.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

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

icu::UnicodeString alias(const QString& text)
{
    return icu::UnicodeString(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
}

QString toQString(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

void check(UErrorCode status)
{
    if (status == U_REGEX_TIME_OUT)
        throw RegexError(RegexErrorCase::timedOut);
    if (U_FAILURE(status))
        throw RegexError(RegexErrorCase::failed);
}

// A matcher over `subject`; `subject` must outlive it (the buffer is aliased).
std::unique_ptr<icu::RegexMatcher> makeMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& subject,
                                               std::int32_t timeLimit)
{
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(subject, status));
    check(status);
    if (timeLimit > 0) {
        matcher->setTimeLimit(timeLimit, status);
        check(status);
    }
    return matcher;
}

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
    m_pattern.reset(icu::RegexPattern::compile(alias(m_source), flags, parseError, status));
    if (U_FAILURE(status) || !m_pattern)
        throw RegexError(RegexErrorCase::invalidPattern);
}

Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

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
    if (from < 0 || from > text.size())
        return std::nullopt;
    const icu::UnicodeString subject = alias(text);
    auto matcher = makeMatcher(*m_pattern, subject, m_timeLimit);
    UErrorCode status = U_ZERO_ERROR;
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
        const bool found = matcher->find(status);
        check(status);
        if (!found)
            break;
        result.push_back(currentMatch(*matcher));
    }
    return result;
}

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

QString Regex::escapedLiteral(const QString& text)
{
    QString result;
    result.reserve(text.size() * 2);
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        const bool punctuation = unit < 0x80 && std::ispunct(int(unit));
        if (punctuation)
            result.append(u'\\');
        result.append(character);
    }
    return result;
}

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

thread_local quint64 t_timeouts = 0;

template <typename Result, typename Search>
Result withinLimit(const QString& text, bool* timedOut, Search search)
{
    try {
        return search();
    } catch (const RegexError& error) {
        if (error.code() != RegexErrorCase::timedOut)
            throw;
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

namespace {

QString replacedWithinLimit(const Regex& pattern, const QString& text, const QString& replacement)
{
    bool timedOut = false;
    QString result = withinLimit<QString>(text, &timedOut, [&] { return pattern.replaceAll(text, replacement); });
    return timedOut ? text : result;
}

} // namespace

bool containsWithinLimit(const Regex& pattern, const QString& text, bool* timedOut)
{
    return firstMatchWithinLimit(pattern, text, timedOut).has_value();
}

SearchTimeoutWatch::SearchTimeoutWatch() : m_start(t_timeouts) {}

bool SearchTimeoutWatch::timedOut() const
{
    return t_timeouts != m_start;
}

FixedPattern::FixedPattern(const QString& pattern, std::uint32_t flags)
{
    try {
        m_regex.emplace(pattern, flags, textRuleTimeLimit);
    } catch (const RegexError&) {
    }
}

bool FixedPattern::foundIn(const QString& text) const
{
    return m_regex && containsWithinLimit(*m_regex, text);
}

std::vector<RegexMatch> FixedPattern::allMatches(const QString& text) const
{
    return m_regex ? allMatchesWithinLimit(*m_regex, text) : std::vector<RegexMatch>{};
}

QString FixedPattern::replacedAll(const QString& text, const QString& replacement) const
{
    return m_regex ? replacedWithinLimit(*m_regex, text, replacement) : text;
}

QStringList FixedPattern::matchedTexts(const QString& text) const
{
    QStringList result;
    for (const RegexMatch& match : allMatches(text))
        result.append(match.captured(text));
    return result;
}

} // namespace scrivla
