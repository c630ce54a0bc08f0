#include "ReplyLanguage.h"

#include "ScrivlaCore/Support/Text.h"

#include <QStringList>

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <string>
#include <vector>

using namespace Qt::Literals::StringLiterals;

namespace scrivla::ReplyLanguage {

namespace {

// ---------------------------------------------------------------------------
// Characters as the patterns see them.

bool isBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// Where `^` and `$` of a multi-line pattern stop: U+000A–U+000D, U+0085,
// U+2028 and U+2029.
bool isLineEnd(char16_t c) { return text::isNewline(c); }

qsizetype skipBlanks(QStringView text, qsizetype pos)
{
    while (pos < text.size() && isBlank(text[pos].unicode()))
        ++pos;
    return pos;
}

qsizetype skipBlanksAndDashes(QStringView text, qsizetype pos)
{
    while (pos < text.size() && (isBlank(text[pos].unicode()) || text[pos] == u'-'))
        ++pos;
    return pos;
}

qsizetype nextLineStart(QStringView text, qsizetype pos)
{
    while (pos < text.size() && !isLineEnd(text[pos].unicode()))
        ++pos;
    return pos < text.size() ? pos + 1 : text.size();
}

qsizetype nextNewline(QStringView text, qsizetype pos)
{
    const qsizetype found = text.indexOf(u'\n', pos);
    return found < 0 ? text.size() : found;
}

// One code point, a lone surrogate counting as one; `pos` moves past it.
char32_t nextCodePoint(QStringView text, qsizetype& pos)
{
    const char16_t lead = text[pos++].unicode();
    if (U16_IS_LEAD(lead) && pos < text.size() && U16_IS_TRAIL(text[pos].unicode()))
        return U16_GET_SUPPLEMENTARY(lead, text[pos++].unicode());
    return lead;
}

bool isWhiteSpace(char32_t c)
{
    if (c < 0x80)
        return c == u' ' || (c >= 0x09 && c <= 0x0d);
    return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE);
}

// ---------------------------------------------------------------------------
// Case-insensitive literals, compared the way the regular-expression engine
// compares them: a literal of several characters against the full case
// folding of the text (so "ß" and "ss" meet, and a match never ends inside
// the folding of one character), a single character by simple folding.

struct Folding {
    std::array<char32_t, 3> codePoints{};
    int size = 0;
};

Folding foldedByIcu(char32_t c)
{
    UChar source[2];
    int32_t length = 0;
    U16_APPEND_UNSAFE(source, length, UChar32(c));
    UChar folded[8];
    UErrorCode status = U_ZERO_ERROR;
    const int32_t foldedLength = u_strFoldCase(folded, 8, source, length, U_FOLD_CASE_DEFAULT, &status);
    Folding result;
    if (U_FAILURE(status)) {
        result.codePoints[0] = c;
        result.size = 1;
        return result;
    }
    for (int32_t i = 0; i < foldedLength && result.size < 3;) {
        UChar32 codePoint;
        U16_NEXT(folded, i, foldedLength, codePoint);
        result.codePoints[size_t(result.size++)] = char32_t(codePoint);
    }
    return result;
}

Folding fullFolding(char32_t c)
{
    if (c < 0x80)
        return {{c >= u'A' && c <= u'Z' ? c + 0x20 : c}, 1};
    if (c <= 0xFFFF) {
        // Only about a hundred characters fold to more than their simple
        // folding; which ones is learnt once per character, on first sight.
        enum : std::uint8_t { unknown, simple, expanding };
        static std::array<std::atomic<std::uint8_t>, 0x10000> kinds{};
        std::atomic<std::uint8_t>& kind = kinds[c];
        switch (kind.load(std::memory_order_relaxed)) {
        case simple: return {{char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT))}, 1};
        case expanding: return foldedByIcu(c);
        default: {
            const Folding folded = foldedByIcu(c);
            const bool isSimple
                = folded.size == 1 && folded.codePoints[0] == char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT));
            kind.store(isSimple ? simple : expanding, std::memory_order_relaxed);
            return folded;
        }
        }
    }
    return foldedByIcu(c);
}

class Literal {
public:
    explicit Literal(const QString& text)
    {
        QString folded(text.size() * 3, Qt::Uninitialized);
        UErrorCode status = U_ZERO_ERROR;
        const int32_t length = u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), int32_t(folded.size()),
                                             reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()),
                                             U_FOLD_CASE_DEFAULT, &status);
        Q_ASSERT(U_SUCCESS(status));
        folded.truncate(length);
        for (qsizetype i = 0; i < folded.size();)
            m_folded.push_back(nextCodePoint(folded, i));
        m_caseSensitive = u_hasBinaryProperty(UChar32(m_folded.front()), UCHAR_CASE_SENSITIVE);
    }

    char32_t first() const { return m_folded.front(); }

    // The end of the literal when it stands at `pos`.
    std::optional<qsizetype> matchAt(QStringView text, qsizetype pos) const
    {
        if (m_folded.size() == 1) {
            if (pos >= text.size())
                return std::nullopt;
            const char32_t c = nextCodePoint(text, pos);
            const char32_t compared = m_caseSensitive ? char32_t(u_foldCase(UChar32(c), U_FOLD_CASE_DEFAULT)) : c;
            return compared == m_folded.front() ? std::optional(pos) : std::nullopt;
        }
        Folding current;
        int used = 0;
        for (const char32_t expected : m_folded) {
            if (used == current.size) {
                if (pos >= text.size())
                    return std::nullopt;
                if (const char16_t unit = text[pos].unicode(); unit < 0x80) {
                    ++pos;
                    if (fullFolding(unit).codePoints[0] != expected)
                        return std::nullopt;
                    continue;
                }
                current = fullFolding(nextCodePoint(text, pos));
                used = 0;
            }
            if (current.codePoints[size_t(used++)] != expected)
                return std::nullopt;
        }
        if (used != current.size)
            return std::nullopt;
        return pos;
    }

private:
    std::u32string m_folded;
    bool m_caseSensitive = false;
};

// Literals tried in their order; the end of the first that stands at `pos`.
std::optional<qsizetype> firstOf(const std::vector<Literal>& literals, QStringView text, qsizetype pos)
{
    for (const Literal& literal : literals)
        if (const auto end = literal.matchAt(text, pos))
            return end;
    return std::nullopt;
}

std::vector<Literal> literals(std::initializer_list<QString> texts)
{
    return {texts.begin(), texts.end()};
}

// A sign-off: literals with an optional character set between them (a set of
// the case-insensitive pattern matches the case variants of its members).
struct SignOffWord {
    struct Piece {
        std::optional<Literal> literal;
        std::optional<icu::UnicodeSet> set;
    };
    std::vector<Piece> pieces;

    std::optional<qsizetype> matchAt(QStringView text, qsizetype pos) const
    {
        for (const Piece& piece : pieces) {
            if (piece.literal) {
                const auto end = piece.literal->matchAt(text, pos);
                if (!end)
                    return std::nullopt;
                pos = *end;
            } else {
                if (pos >= text.size() || !piece.set->contains(UChar32(nextCodePoint(text, pos))))
                    return std::nullopt;
            }
        }
        return pos;
    }
};

SignOffWord signOffWord(const QString& word)
{
    SignOffWord result;
    for (const QString& part : word.split(u'|')) {
        if (part.startsWith(u'[')) {
            UErrorCode status = U_ZERO_ERROR;
            icu::UnicodeString pattern(reinterpret_cast<const UChar*>(part.utf16()), int32_t(part.size()));
            icu::UnicodeSet set(pattern, status);
            Q_ASSERT(U_SUCCESS(status));
            set.closeOver(USET_CASE_INSENSITIVE);
            result.pieces.push_back({std::nullopt, std::move(set)});
        } else {
            result.pieces.push_back({Literal(part), std::nullopt});
        }
    }
    return result;
}

struct Vocabulary {
    std::vector<Literal> openings = literals({u"On"_s, u"Am"_s, u"Dne"_s, u"Le"_s, u"El"_s, u"Il"_s, u"Em"_s});
    std::vector<Literal> verbs = literals({u"wrote"_s, u"schrieb"_s, u"napsal"_s, u"a écrit"_s, u"a ecrit"_s,
                                           u"escribió"_s, u"escribio"_s, u"ha scritto"_s, u"escreveu"_s});
    // "napsal(?:a)?": the verb that may take an "a", trying it first.
    static constexpr size_t verbTakingA = 2;
    Literal letterA{u"a"_s};
    std::vector<Literal> separators = literals({u"Original Message"_s, u"Ursprüngliche Nachricht"_s,
                                                u"Forwarded message"_s, u"Begin forwarded message"_s,
                                                u"Původní zpráva"_s});
    std::vector<Literal> senderFields = literals({u"From"_s, u"Von"_s, u"De"_s, u"Da"_s, u"Od"_s});
    std::vector<Literal> subjectFields
        = literals({u"Subject"_s, u"Betreff"_s, u"Objet"_s, u"Oggetto"_s, u"Předmět"_s});
    std::vector<Literal> headerNames = literals(
        {u"Subject"_s, u"From"_s,     u"To"_s,    u"Cc"_s,      u"Bcc"_s,     u"Sent"_s,    u"Date"_s,     u"Betreff"_s,
         u"Von"_s,     u"An"_s,       u"Gesendet"_s, u"Datum"_s, u"De"_s,     u"À"_s,       u"Objet"_s,    u"Envoyé"_s,
         u"Da"_s,      u"A"_s,        u"Oggetto"_s, u"Inviato"_s, u"Od"_s,    u"Komu"_s,    u"Předmět"_s,  u"Odesláno"_s});
    std::vector<SignOffWord> signOffs = [] {
        std::vector<SignOffWord> words;
        for (const QString& word :
             {u"mit freundlichen gr|[üu]|ßen"_s, u"freundliche gr|[üu]|ße"_s, u"viele gr|[üu]|ße"_s,
              u"beste gr|[üu]|ße"_s, u"kind regards"_s, u"best regards"_s, u"best wishes"_s, u"regards"_s,
              u"sincerely"_s, u"bien cordialement"_s, u"cordialement"_s, u"meilleures salutations"_s,
              u"saludos cordiales"_s, u"saludos"_s, u"atentamente"_s, u"un saludo"_s, u"cordiali saluti"_s,
              u"distinti saluti"_s, u"s pozdravem"_s, u"s úctou"_s})
            words.push_back(signOffWord(word));
        return words;
    }();
    Literal signatureMarker{u"--"_s};
    // The first folded letters of the verbs: a cheap test before trying them.
    std::u32string verbInitials = [this] {
        std::u32string initials;
        for (const Literal& verb : verbs)
            if (initials.find(verb.first()) == std::u32string::npos)
                initials.push_back(verb.first());
        return initials;
    }();
};

const Vocabulary& vocabulary()
{
    static const Vocabulary instance;
    return instance;
}

// From `pos`: spaces and tabs, at most one colon, spaces and tabs, then a line
// end or the end of the text — the tail "[\t ]*:?[\t ]*(?:\n|$)". Gives where
// that tail ends (past a line feed, before any other line end). Greedy runs
// decide it: giving back a blank or the colon leaves a blank or a colon
// where a line end is needed.
std::optional<qsizetype> endOfLineTail(QStringView text, qsizetype pos)
{
    pos = skipBlanks(text, pos);
    if (pos < text.size() && text[pos] == u':')
        pos = skipBlanks(text, pos + 1);
    if (pos == text.size())
        return pos;
    if (text[pos] == u'\n')
        return pos + 1;
    if (isLineEnd(text[pos].unicode()))
        return pos;
    return std::nullopt;
}

// Positions counted in code points, which is how bounded repeats of one
// character count. Tables only when the text holds surrogate pairs.
class CodePoints {
public:
    explicit CodePoints(QStringView text)
    {
        bool pairs = false;
        for (qsizetype i = 0; i + 1 < text.size() && !pairs; ++i)
            pairs = text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
        if (!pairs)
            return;
        m_before.resize(size_t(text.size() + 1));
        m_positions.reserve(size_t(text.size() + 1));
        for (qsizetype i = 0; i < text.size();) {
            m_before[size_t(i)] = qsizetype(m_positions.size());
            m_positions.push_back(i);
            const qsizetype start = i;
            nextCodePoint(text, i);
            if (i - start == 2)
                m_before[size_t(start + 1)] = qsizetype(m_positions.size());
        }
        m_before[size_t(text.size())] = qsizetype(m_positions.size());
        m_positions.push_back(text.size());
    }

    // The position `count` code points after `from`, or `limit` when that is
    // nearer. Both ends are code point boundaries.
    qsizetype advance(qsizetype from, qsizetype count, qsizetype limit) const
    {
        if (m_positions.empty())
            return std::min(from + count, limit);
        const qsizetype target = m_before[size_t(from)] + count;
        return target >= m_before[size_t(limit)] ? limit : m_positions[size_t(target)];
    }

private:
    std::vector<qsizetype> m_before;    // code points that start before each position
    std::vector<qsizetype> m_positions; // where each code point starts
};

// Where every position's line feed is, built when a finder first needs it.
class Newlines {
public:
    explicit Newlines(QStringView text) : m_next(size_t(text.size() + 1))
    {
        qsizetype next = text.size();
        m_next[size_t(text.size())] = next;
        for (qsizetype i = text.size() - 1; i >= 0; --i) {
            if (text[i] == u'\n')
                next = i;
            m_next[size_t(i)] = next;
        }
    }
    qsizetype next(qsizetype pos) const { return m_next[size_t(pos)]; }

private:
    std::vector<qsizetype> m_next;
};

// The end of the run of blanks at a position, remembering the last run so
// that positions inside it, or just before it, cost nothing more.
class BlankRun {
public:
    qsizetype end(QStringView text, qsizetype pos)
    {
        if (pos >= text.size() || !isBlank(text[pos].unicode()))
            return pos;
        if (pos >= m_start && pos <= m_end)
            return m_end;
        qsizetype i = pos;
        while (i < text.size() && isBlank(text[i].unicode()) && i != m_start)
            ++i;
        if (i != m_start)
            m_end = i;
        m_start = pos;
        return m_end;
    }

private:
    qsizetype m_start = -1;
    qsizetype m_end = -1;
};

// ---------------------------------------------------------------------------
// Attribution or separator line:
//   (?im)^[\t ]*(?:>[\t ]*)*(?:(?:On|Am|Dne|Le|El|Il|Em)[\t ]+[^\n]{0,350}?(?:\n[^\n]{0,350}?){0,4}?
//   (?:wrote|schrieb|napsal(?:a)?|a écrit|a ecrit|escribió|escribio|ha scritto|escreveu)[^\n]{0,200}
//   |[-\t ]*(?:Original Message|Ursprüngliche Nachricht|Forwarded message|Begin forwarded message|Původní zpráva)[-\t ]*)
//   [\t ]*:?[\t ]*(?:\n|$)
//
// Why the finder gives the engine's own match, at each line start:
// - The leading run of blanks and ">" is taken whole: what it gives back is a
//   blank or ">", where no opening word, dash run or separator word starts.
// - The opening words differ in their first two folded letters, so at most
//   one stands there. The blanks after it are taken whole: a shorter run
//   only reaches positions the longer one reaches too (the lazy repeats cover
//   them), so it finds nothing new.
// - The lazy repeats then offer the verb every position from there on, in
//   increasing order, through at most four line feeds and at most 350 code
//   points per line, and whether a verb at a position leads to a match does
//   not depend on the path that reached it; the first such position wins.
// - After the verb, "[^\n]{0,200}" is greedy: the tail is tried first at the
//   farthest position it reaches, then nearer. See `endAfterVerb`.
// - The separator branch: the dash run before the word can only be the
//   whole run, and the runs after the word match exactly when the rest of
//   the line is dashes and blanks with at most one colon after them.
class AttributionFinder {
public:
    explicit AttributionFinder(QStringView text) : m_text(text) {}

    std::optional<PatternMatch> find()
    {
        const Vocabulary& words = vocabulary();
        const qsizetype n = m_text.size();
        for (qsizetype start = 0; start < n; start = nextLineStart(m_text, start)) {
            qsizetype pos = start;
            while (pos < n && (isBlank(m_text[pos].unicode()) || m_text[pos] == u'>'))
                ++pos;
            if (const auto opened = firstOf(words.openings, m_text, pos)) {
                const qsizetype afterBlanks = skipBlanks(m_text, *opened);
                if (afterBlanks > *opened) {
                    if (const auto end = firstVerbEnd(afterBlanks))
                        return PatternMatch{start, *end};
                }
            }
            const qsizetype named = skipBlanksAndDashes(m_text, pos);
            if (const auto word = firstOf(words.separators, m_text, named)) {
                if (const auto end = endOfLineTail(m_text, skipBlanksAndDashes(m_text, *word)))
                    return PatternMatch{start, *end};
            }
        }
        return std::nullopt;
    }

private:
    // The last position where the verb may start, for lazy repeats that
    // begin at `from`.
    qsizetype windowEnd(qsizetype from)
    {
        for (int lineFeeds = 0;; ++lineFeeds) {
            const qsizetype lineEnd = newlines().next(from);
            const qsizetype reach = codePoints().advance(from, 350, lineEnd);
            if (reach < lineEnd || lineEnd == m_text.size() || lineFeeds == 4)
                return reach;
            from = lineEnd + 1;
        }
    }

    std::optional<qsizetype> firstVerbEnd(qsizetype from)
    {
        // Positions before `m_checked` have been tried for an earlier line
        // start and led nowhere; a later line's window starts further on.
        const qsizetype last = windowEnd(from);
        for (qsizetype pos = std::max(from, m_checked); pos <= last && pos < m_text.size(); ++pos) {
            if (const auto end = endAtVerb(pos))
                return end;
        }
        m_checked = std::max(m_checked, last + 1);
        return std::nullopt;
    }

    std::optional<qsizetype> endAtVerb(qsizetype pos)
    {
        const Vocabulary& words = vocabulary();
        qsizetype next = pos;
        const Folding initial = fullFolding(nextCodePoint(m_text, next));
        if (words.verbInitials.find(initial.codePoints[0]) == std::u32string::npos)
            return std::nullopt;
        for (size_t index = 0; index < words.verbs.size(); ++index) {
            if (words.verbs[index].first() != initial.codePoints[0])
                continue;
            const auto verbEnd = words.verbs[index].matchAt(m_text, pos);
            if (!verbEnd)
                continue;
            if (index == Vocabulary::verbTakingA) {
                if (const auto withA = words.letterA.matchAt(m_text, *verbEnd))
                    if (const auto end = endAfterVerb(*withA))
                        return end;
            }
            if (const auto end = endAfterVerb(*verbEnd))
                return end;
        }
        return std::nullopt;
    }

    // "[^\n]{0,200}" then the tail, from the end of a verb. The greedy run
    // reaches `reach` (200 code points, or the line feed); the tail holds
    // there, or else only at the last other line end before it (a position
    // in between whose tail held would reach a line end beyond `reach`
    // through blanks and a colon, and so would the tail at `reach`).
    std::optional<qsizetype> endAfterVerb(qsizetype verbEnd)
    {
        const qsizetype lineEnd = newlines().next(verbEnd);
        const qsizetype reach = codePoints().advance(verbEnd, 200, lineEnd);
        if (reach == lineEnd)
            return reach == m_text.size() ? reach : reach + 1;
        if (const auto end = tailAt(reach))
            return end;
        return lastOtherLineEnd(verbEnd, reach);
    }

    // The tail at a position inside a line. Verbs close together reach into
    // the same run of blanks; each run is walked about once.
    std::optional<qsizetype> tailAt(qsizetype pos)
    {
        pos = m_blanks.end(m_text, pos);
        if (pos < m_text.size() && m_text[pos] == u':')
            pos = m_blanksAfterColon.end(m_text, pos + 1);
        if (pos == m_text.size())
            return pos;
        if (isLineEnd(m_text[pos].unicode()))
            return m_text[pos] == u'\n' ? pos + 1 : pos;
        return std::nullopt;
    }

    // The last line end other than a line feed in [from, to).
    std::optional<qsizetype> lastOtherLineEnd(qsizetype from, qsizetype to)
    {
        if (!m_otherLineEnds) {
            m_otherLineEnds.emplace();
            for (qsizetype i = 0; i < m_text.size(); ++i)
                if (m_text[i] != u'\n' && isLineEnd(m_text[i].unicode()))
                    m_otherLineEnds->push_back(i);
        }
        const auto after = std::lower_bound(m_otherLineEnds->begin(), m_otherLineEnds->end(), to);
        if (after == m_otherLineEnds->begin() || *(after - 1) < from)
            return std::nullopt;
        return *(after - 1);
    }

    const Newlines& newlines()
    {
        if (!m_newlines)
            m_newlines.emplace(m_text);
        return *m_newlines;
    }

    const CodePoints& codePoints()
    {
        if (!m_codePoints)
            m_codePoints.emplace(m_text);
        return *m_codePoints;
    }

    QStringView m_text;
    qsizetype m_checked = 0;
    std::optional<Newlines> m_newlines;
    std::optional<CodePoints> m_codePoints;
    std::optional<std::vector<qsizetype>> m_otherLineEnds;
    BlankRun m_blanks;
    BlankRun m_blanksAfterColon;
};

} // namespace

std::optional<PatternMatch> firstAttributionLine(QStringView text)
{
    return AttributionFinder(text).find();
}

// Forwarded header block:
//   (?im)^[\t ]*(?:From|Von|De|Da|Od):[^\n]*\n(?:[^\n]*\n){1,5}?
//   [\t ]*(?:Subject|Betreff|Objet|Oggetto|Předmět):[^\n]*(?:\n|$)
// The sender names differ in their folded letters, so at most one stands
// after the blanks; every "[^\n]*\n" takes exactly one whole line; the lazy
// repeat offers the subject the first to fifth line after the sender line,
// in that order.
std::optional<PatternMatch> firstForwardedHeaderBlock(QStringView text)
{
    const Vocabulary& words = vocabulary();
    const qsizetype n = text.size();
    std::optional<Newlines> newlines;
    for (qsizetype start = 0; start < n; start = nextLineStart(text, start)) {
        const auto name = firstOf(words.senderFields, text, skipBlanks(text, start));
        if (!name || *name >= n || text[*name] != u':')
            continue;
        if (!newlines)
            newlines.emplace(text);
        qsizetype lineFeed = newlines->next(*name + 1);
        if (lineFeed == n)
            continue;
        for (int skipped = 1; skipped <= 5; ++skipped) {
            lineFeed = newlines->next(lineFeed + 1);
            if (lineFeed == n)
                break;
            const auto subject = firstOf(words.subjectFields, text, skipBlanks(text, lineFeed + 1));
            if (subject && *subject < n && text[*subject] == u':') {
                const qsizetype end = newlines->next(*subject + 1);
                return PatternMatch{start, end == n ? n : end + 1};
            }
        }
    }
    return std::nullopt;
}

// Quoted line: (?m)^[\t ]*>
std::optional<PatternMatch> firstQuotedLine(QStringView text)
{
    for (qsizetype start = 0; start < text.size(); start = nextLineStart(text, start)) {
        const qsizetype marker = skipBlanks(text, start);
        if (marker < text.size() && text[marker] == u'>')
            return PatternMatch{start, marker + 1};
    }
    return std::nullopt;
}

// Quoted line with content: (?m)^[\t ]*>[^\n]*\S
// "[^\n]*" runs to the line feed and gives back until a character that is
// not white space; a line start further on before the same line feed sees a
// part of the same stretch, so one without such a character rules them out.
std::optional<PatternMatch> firstQuotedLineWithContent(QStringView text)
{
    const qsizetype n = text.size();
    for (qsizetype start = 0; start < n; start = nextLineStart(text, start)) {
        const qsizetype marker = skipBlanks(text, start);
        if (marker >= n || text[marker] != u'>')
            continue;
        const qsizetype lineFeed = nextNewline(text, marker + 1);
        qsizetype last = -1;
        for (qsizetype pos = lineFeed - 1; pos > marker && last < 0; --pos)
            if (QChar::isSurrogate(text[pos].unicode()) || !isWhiteSpace(text[pos].unicode()))
                last = pos;
        if (last >= 0)
            return PatternMatch{start, last + 1};
        start = lineFeed;
    }
    return std::nullopt;
}

// Sign-off: (?im)^[\t ]*(?:mit freundlichen gr[üu]ßen|…|s úctou|--[\t ]*$)[^\n]*
std::optional<PatternMatch> firstSignOff(QStringView text)
{
    const Vocabulary& words = vocabulary();
    const qsizetype n = text.size();
    for (qsizetype start = 0; start < n; start = nextLineStart(text, start)) {
        const qsizetype pos = skipBlanks(text, start);
        bool found = std::ranges::any_of(words.signOffs, [&](const SignOffWord& word) {
            return word.matchAt(text, pos).has_value();
        });
        if (!found) {
            if (const auto marker = words.signatureMarker.matchAt(text, pos)) {
                const qsizetype after = skipBlanks(text, *marker);
                found = after == n || isLineEnd(text[after].unicode());
            }
        }
        if (found)
            return PatternMatch{start, nextNewline(text, pos)};
    }
    return std::nullopt;
}

// Header line: (?i)^[\t ]*(?:Subject|From|To|…|Odesláno):
bool isHeaderLine(QStringView line)
{
    const qsizetype pos = skipBlanks(line, 0);
    return std::ranges::any_of(vocabulary().headerNames, [&](const Literal& name) {
        const auto end = name.matchAt(line, pos);
        return end && *end < line.size() && line[*end] == u':';
    });
}

// ^[\t ]*>
bool startsWithQuoteMarker(QStringView line)
{
    const qsizetype marker = skipBlanks(line, 0);
    return marker < line.size() && line[marker] == u'>';
}

// Every match of (?m)^[\t ]*>[\t ]? replaced by nothing.
QString withoutQuoteMarkers(QStringView text)
{
    QString result;
    result.reserve(text.size());
    qsizetype kept = 0;
    for (qsizetype start = 0; start < text.size(); start = nextLineStart(text, start)) {
        const qsizetype marker = skipBlanks(text, start);
        if (marker >= text.size() || text[marker] != u'>')
            continue;
        result.append(text.sliced(kept, start - kept));
        kept = marker + 1;
        if (kept < text.size() && isBlank(text[kept].unicode()))
            ++kept;
    }
    result.append(text.sliced(kept));
    return result;
}

namespace {

bool isSpacesAndTabs(const QString& line)
{
    return std::all_of(line.cbegin(), line.cend(), [](QChar c) { return isBlank(c.unicode()); });
}

QString unifiedLineBreaks(QString text)
{
    text.replace(u"\r\n"_s, u"\n"_s);
    text.replace(u'\r', u'\n');
    return text;
}

// Drops a leading block of header lines ("From: …", "Subject: …") and the
// blank lines after it.
QString withoutHeaderBlock(const QString& text)
{
    const QStringList lines = text.split(u'\n');
    qsizetype index = 0;
    while (index < lines.size() && isSpacesAndTabs(lines[index]))
        ++index;
    if (index == lines.size() || !isHeaderLine(lines[index]))
        return text;
    while (index < lines.size() && isHeaderLine(lines[index]))
        ++index;
    while (index < lines.size() && isSpacesAndTabs(lines[index]))
        ++index;
    return lines.sliced(index).join(u'\n');
}

// Removes one level of quoting when the text starts with a quoted line.
QString unquoted(const QString& text)
{
    for (const QString& line : text.split(u'\n')) {
        if (isSpacesAndTabs(line))
            continue;
        return startsWithQuoteMarker(line) ? withoutQuoteMarkers(text) : text;
    }
    return text;
}

// The quoted message of a compose draft.
QString quotedMessage(const QString& text)
{
    if (const auto match = firstAttributionLine(text))
        return withoutHeaderBlock(unquoted(text.sliced(match->end)));
    if (const auto match = firstForwardedHeaderBlock(text))
        return withoutHeaderBlock(text.sliced(match->start));
    if (const auto match = firstQuotedLine(text))
        return unquoted(text.sliced(match->start));
    return text;
}

} // namespace

QString sample(const QString& text, bool isComposeDraft)
{
    QString result = withoutHeaderBlock(unifiedLineBreaks(text));
    if (isComposeDraft)
        result = quotedMessage(result);

    const auto attributionMatch = firstAttributionLine(result);
    const auto quoteMatch = firstQuotedLine(result);
    if (attributionMatch || quoteMatch) {
        const qsizetype end = std::min(attributionMatch ? attributionMatch->start : result.size(),
                                       quoteMatch ? quoteMatch->start : result.size());
        result.truncate(end);
    }
    if (const auto match = firstSignOff(result))
        result.truncate(match->start);
    return text::trimmed(result);
}

bool hasQuotedConversation(const QString& text)
{
    const QString unified = unifiedLineBreaks(text);
    return firstAttributionLine(unified) || firstQuotedLineWithContent(unified) || firstForwardedHeaderBlock(unified);
}

} // namespace scrivla::ReplyLanguage
