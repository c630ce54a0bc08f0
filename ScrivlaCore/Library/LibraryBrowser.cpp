/*
 * Turns the saved documents into what the library shows. `items` drops what is expired or outside
 * the category, matches the folded search against equally folded texts, sorts light records that
 * point into the caller's list and copies the documents out in order. A `LibrarySearchTexts`
 * handed in from call to call is filled during that pass and pruned after it. The presenting
 * functions share no such state: a headline falls from an identifier to prose to source and day,
 * while type labels and symbols of imported documents rest on the extension of the first name,
 * which `renamed` preserves.
 */
#include "LibraryBrowser.h"

#include "DocumentError.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/LocalizedDate.h"
#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QSet>
#include <QStringList>

#include <unicode/uchar.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <numeric>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

QString rawValue(LibraryCategory category)
{
    switch (category) {
    case LibraryCategory::all:
        return u"All"_s;
    case LibraryCategory::captures:
        return u"Captures"_s;
    case LibraryCategory::documents:
        return u"Documents"_s;
    }
    // Reached only by a value that is none of the enumerators; it gives a null string.
    return {};
}

std::optional<LibraryCategory> fromRawValue(std::type_identity<LibraryCategory>, const QString& raw)
{
    return caseWithRawValue<LibraryCategory>(raw);
}

bool includes(LibraryCategory category, const ReferenceDocument& document)
{
    // Captures and documents split the library by the one test `isCapture`, so an item is in
    // exactly one of the two and the filters cannot overlap.
    switch (category) {
    case LibraryCategory::all:
        return true;
    case LibraryCategory::captures:
        return document.isCapture();
    case LibraryCategory::documents:
        return !document.isCapture();
    }
    return false;
}

QString rawValue(LibrarySort sort)
{
    switch (sort) {
    case LibrarySort::newest:
        return u"Newest"_s;
    case LibrarySort::oldest:
        return u"Oldest"_s;
    case LibrarySort::name:
        return u"Name"_s;
    case LibrarySort::expiringSoon:
        return u"Expiring Soon"_s;
    }
    return {};
}

std::optional<LibrarySort> fromRawValue(std::type_identity<LibrarySort>, const QString& raw)
{
    return caseWithRawValue<LibrarySort>(raw);
}

namespace {

// Full case folding, then canonical composition: what a search compares.
QString searchFolded(const QString& text)
{
    return text::folded(text, true, false);
}

std::optional<QString> searchFolded(const std::optional<QString>& text)
{
    // An absent name stays absent instead of becoming an empty text, so the search can skip it.
    return text ? std::optional(searchFolded(*text)) : std::nullopt;
}

// Whether `needle` occurs in `haystack`, unit for unit. Every keystroke reads
// the whole library: positions where the needle's first and last units both
// match are found sixteen at a time, and only those are compared in full.
bool containsUnits(QStringView haystack, QStringView needle)
{
    const qsizetype length = needle.size();
    // Without this return `end` below could fall to zero or less, as no start position would
    // exist.
    if (length > haystack.size())
        return false;
#if defined(__SSE2__)
    // The block path needs distinct first and last units: with one unit, `length - 2` would be
    // negative. Needles of no or one unit go to the plain `contains` at the end.
    if (length >= 2) {
        const char16_t* text = haystack.utf16();
        const char16_t* word = needle.utf16();
        const auto matchesAt = [&](qsizetype at) {
            // The first and last units are known to match by now, so only the `length - 2` units
            // between them are compared; for a needle of two units that is zero bytes and true.
            return std::memcmp(text + at + 1, word + 1, std::size_t(length - 2) * sizeof(char16_t)) == 0;
        };
        // Each of the eight 16-bit lanes holds the same unit, so one comparison tests eight
        // positions.
        const __m128i first = _mm_set1_epi16(short(word[0]));
        const __m128i last = _mm_set1_epi16(short(word[length - 1]));
        // Candidate starts are [0, end).
        const qsizetype end = haystack.size() - length + 1;
        // The two loads lie `length - 1` units apart, so lane k of both speaks for the start `at +
        // k`. For "cat" in a text beginning "a cat", lane 2 sees the "c" at 2 and the "t" at 4,
        // and start 2 becomes a candidate.
        const auto candidatesAt = [&](qsizetype at) {
            const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at));
            const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + at + length - 1));
            return _mm_and_si128(_mm_cmpeq_epi16(starts, first), _mm_cmpeq_epi16(ends, last));
        };
        qsizetype at = 0;
        // The bound keeps the furthest load inside the text: it ends at unit `at + length + 14`,
        // and with `at` at most `end - 16` that is at most the last unit of the haystack.
        for (; at + 16 <= end; at += 16) {
            // One mask bit per unit.
            auto candidates = unsigned(_mm_movemask_epi8(_mm_packs_epi16(candidatesAt(at), candidatesAt(at + 8))));
            while (candidates != 0) {
                // The lowest set bit is the earliest candidate of the block.
                const int unit = std::countr_zero(candidates);
                if (matchesAt(at + unit))
                    return true;
                // Clears the lowest set bit, as 1010 becomes 1000, so each candidate is compared
                // once.
                candidates &= candidates - 1;
            }
        }
        // Fewer than sixteen starts are left, and a full block could read past the end of the
        // text, so they are tested one by one.
        for (; at < end; ++at)
            if (text[at] == word[0] && text[at + length - 1] == word[length - 1] && matchesAt(at))
                return true;
        return false;
    }
#endif
    return haystack.contains(needle);
}

} // namespace

// The reference points into the hash and holds only until the next insertion or removal, so a
// caller copies what it needs beyond that. Should two documents carry the same id with different
// texts, they replace each other's entry, yet each call still answers for the document it was
// given.
const LibrarySearchTexts::Entry& LibrarySearchTexts::entry(const ReferenceDocument& document)
{
    // Texts shared with the stored list compare by their data first, so an
    // unchanged item costs no fold and no scan.
    auto found = m_entries.find(document.id);
    if (found != m_entries.end() && found->name == document.name && found->text == document.text
        && found->originalName == document.originalName)
        return *found;
    Entry made{
        .name = document.name,
        .text = document.text,
        .originalName = document.originalName,
        .foldedName = searchFolded(document.name),
        .foldedText = searchFolded(document.text),
        .foldedOriginalName = searchFolded(document.originalName),
        .nameKey = m_order.sortKey(document.name),
        .idText = json::uuidText(document.id),
    };
    return *m_entries.insert(document.id, std::move(made));
}

void LibrarySearchTexts::keepOnly(const QList<ReferenceDocument>& documents)
{
    // Spares building the set of ids when nothing is kept.
    if (m_entries.isEmpty())
        return;
    QSet<QUuid> listed;
    listed.reserve(documents.size());
    for (const ReferenceDocument& document : documents)
        listed.insert(document.id);
    m_entries.removeIf([&](const QHash<QUuid, Entry>::iterator& it) { return !listed.contains(it.key()); });
}

namespace LibraryBrowser {

namespace {

const QString ellipsis = u"…"_s;

bool isWhitespace(QChar unit)
{
    return text::isWhitespaceOrNewline(unit.unicode());
}

// The pieces of `text` between white space, empty ones left out.
QStringList words(const QString& text)
{
    QStringList pieces;
    qsizetype start = -1;
    // The loop runs one step past the last unit and counts that step as white space, so a piece
    // that reaches the end of the text is closed too. The size test comes first, which keeps `at`
    // within range.
    for (qsizetype index = 0; index <= text.size(); ++index) {
        const bool space = index == text.size() || isWhitespace(text.at(index));
        if (space && start >= 0) {
            pieces.append(text.sliced(start, index - start));
            start = -1;
        } else if (!space && start < 0) {
            start = index;
        }
    }
    return pieces;
}

// The lower-cased path extension of the last path component; empty without
// one (a leading dot alone is not one).
QString pathExtension(const QString& name)
{
    const QString component = name.section(u'/', -1);
    const qsizetype dot = component.lastIndexOf(u'.');
    // A dot at the start or the end gives no extension: "report.PDF" gives "pdf" and "a.tar.gz"
    // gives "gz", but ".txt" and "notes." give nothing.
    if (dot <= 0 || dot == component.size() - 1)
        return {};
    return text::lowercased(component.sliced(dot + 1));
}

QString fileExtension(const ReferenceDocument& document)
{
    // A renamed item may have lost its extension, so the name it first had decides when there is
    // one.
    return pathExtension(document.originalName.value_or(document.name));
}

const QSet<QString>& menuWords()
{
    // The entries must be lower case, because they are looked up with runs cut from a lower-cased
    // line.
    static const QSet<QString> words{
        u"file"_s,     u"edit"_s,     u"view"_s,        u"go"_s,         u"tools"_s,       u"window"_s,
        u"help"_s,     u"format"_s,   u"insert"_s,      u"history"_s,    u"bookmarks"_s,   u"mailbox"_s,
        u"message"_s,  u"profiles"_s, u"tab"_s,         u"develop"_s,    u"ablage"_s,      u"bearbeiten"_s,
        u"darstellung"_s, u"gehe"_s,  u"fenster"_s,     u"hilfe"_s,      u"einfügen"_s,    u"verlauf"_s,
        u"lesezeichen"_s, u"postfach"_s, u"nachricht"_s, u"werkzeuge"_s,
    };
    return words;
}

bool isLetter(char32_t scalar)
{
    // Letters with their combining marks, so "einfügen" stays one run in
    // any normalization.
    return (U_GET_GC_MASK(scalar) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
}

// At least three runs of letters of the lower-cased line are menu words.
bool isMenuBarLine(const QString& line)
{
    // Repeated words count again and anything that is not a letter ends a run: "File Edit | View"
    // gives three runs, all menu words, and is a menu bar.
    const QString lower = text::lowercased(line);
    int found = 0;
    QString run;
    const auto endRun = [&] {
        if (!run.isEmpty() && menuWords().contains(run))
            ++found;
        run.clear();
    };
    for (qsizetype index = 0; index < lower.size();) {
        // A surrogate pair is read as one scalar and stepped over as two units; a high surrogate
        // at the very end is taken as it stands.
        const char32_t scalar = lower.at(index).isHighSurrogate() && index + 1 < lower.size()
            ? QChar::surrogateToUcs4(lower.at(index), lower.at(index + 1))
            : lower.at(index).unicode();
        const qsizetype length = scalar > 0xFFFF ? 2 : 1;
        if (isLetter(scalar))
            run.append(lower.sliced(index, length));
        else
            endRun();
        index += length;
    }
    // The line may end in a letter, and its last run has not been counted yet.
    endRun();
    return found >= 3;
}

bool startsLowercase(const QString& word)
{
    // `word` must not be empty; the pieces made by `words` never are.
    const char32_t first = word.at(0).isHighSurrogate() && word.size() > 1
        ? QChar::surrogateToUcs4(word.at(0), word.at(1))
        : word.at(0).unicode();
    return u_hasBinaryProperty(UChar32(first), UCHAR_LOWERCASE);
}

std::optional<QString> identifierHeadline(const QString& text)
{
    // Possessive: nothing after a run of spaces or letters can begin with
    // one, and giving them back one by one would make long runs quadratic.
    static const FixedPattern pattern(
        u"(?i)\\b(order|invoice|tracking|sendungsnummer|rechnung|bestellung|bestellnummer|auftrag)\\b"
        u"(?:[\\t ]*+(?:no\\.?|nr\\.?|number|nummer|id))?[\\t ]*+[#:.-]?[\\t ]*+#?([A-Za-z]*+\\d[A-Za-z0-9-]{3,})"_s);
    // A pattern that cannot be used means no identifier, and the headline goes on to prose.
    if (!pattern.regex())
        return std::nullopt;
    std::optional<RegexMatch> match;
    try {
        // Matching is bounded; a search that fails on some text is treated like one that finds
        // nothing, so a headline is still made.
        match = firstMatchWithinLimit(*pattern.regex(), text);
    } catch (const RegexError&) {
        return std::nullopt;
    }
    if (!match)
        return std::nullopt;
    // Group 1 is the keyword, group 2 the number: optional letters, a digit, then at least three
    // more letters, digits or hyphens. "order no. 12345" yields "Order 12345", while "invoice 123"
    // is too short to match.
    const QString keyword = match->captured(text, 1);
    const QString number = match->captured(text, 2);
    if (keyword.isEmpty())
        return std::nullopt;
    return keyword.left(1).toUpper() + keyword.mid(1).toLower() + u' ' + number;
}

std::optional<QString> proseHeadline(const QString& text)
{
    for (const QString& line : text::splitLines(text)) {
        // Short lines, single words and menu bars are passed over, as a screen capture's text can
        // begin with such labels.
        if (text::graphemeCount(line) < 12)
            continue;
        const QStringList pieces = words(line);
        if (pieces.size() < 2 || isMenuBarLine(line))
            continue;
        // Two words must begin in lower case, which tells a sentence from a row of titles: "Your
        // order has shipped" passes, "New Folder Share Settings" does not.
        if (std::ranges::count_if(pieces, startsLowercase) < 2)
            continue;
        const QString joined = pieces.join(u' ');
        // Counted in whole characters so that none is split. A line of 48 stays whole; one of 49
        // or more becomes 47 and the ellipsis, so a prose headline is never longer than 48.
        if (text::graphemeCount(joined) >= 49)
            return text::graphemePrefix(joined, 47) + ellipsis;
        return joined;
    }
    return std::nullopt;
}

// Everything a comparison reads of an item, worked out once per call.
struct SortItem {
    // Points into the list given to `items`, which must stay unchanged while the records are in
    // use.
    const ReferenceDocument* document;
    QString idText;
    QByteArray nameKey;
    // Filled only when sorting by expiry; absent also when the policy sets no end.
    std::optional<QDateTime> expiry;
};

bool tieBreak(const SortItem& a, const SortItem& b)
{
    // `std::ranges::sort` does not keep equal items in place, so this last comparison is what
    // gives items with different ids the same order on every call.
    return a.idText < b.idText;
}

} // namespace

QList<ReferenceDocument> items(const QList<ReferenceDocument>& documents, LibraryCategory category,
                               const QString& search, LibrarySort sort, const LibraryRetentionPolicy& retention,
                               const QDateTime& now, LibrarySearchTexts* texts)
{
    LibrarySearchTexts local;
    LibrarySearchTexts& folded = texts ? *texts : local;
    const QString needle = text::trimmed(search);
    // The search is folded by the same function as the texts; otherwise comparing unit for unit
    // would miss equal words.
    const QString foldedNeedle = needle.isEmpty() ? QString() : searchFolded(needle);

    std::vector<SortItem> kept;
    kept.reserve(size_t(documents.size()));
    for (const ReferenceDocument& document : documents) {
        // Tested before any folding, so an item that cannot be shown costs no new entry.
        if (retention.isExpired(document.importedAt, now) || !includes(category, document))
            continue;
        // Kept entries cost a lookup; a call without them folds only what
        // it compares.
        const bool needsEntry = texts || !foldedNeedle.isEmpty() || sort == LibrarySort::name;
        // Used in this round only: the next call of `entry` may insert and move the entries, so
        // the record below copies the id text and the name key.
        const LibrarySearchTexts::Entry* entry = needsEntry ? &folded.entry(document) : nullptr;
        if (!foldedNeedle.isEmpty()) {
            // Both names are tried before the text, which can be far longer.
            const bool found = containsUnits(entry->foldedName, foldedNeedle)
                || (entry->foldedOriginalName && containsUnits(*entry->foldedOriginalName, foldedNeedle))
                || containsUnits(entry->foldedText, foldedNeedle);
            if (!found)
                continue;
        }
        kept.push_back(SortItem{
            .document = &document,
            .idText = entry ? entry->idText : json::uuidText(document.id),
            .nameKey = entry ? entry->nameKey : QByteArray(),
            .expiry = sort == LibrarySort::expiringSoon ? retention.expiry(document.importedAt) : std::nullopt,
        });
    }
    // Pruned against the whole list, not the items found, so a document hidden by the current
    // filter or search keeps its folded texts for the next call.
    if (texts)
        texts->keepOnly(documents);

    // The direction turns only the dates round; items of the same moment follow their id texts
    // upwards either way.
    const auto byDate = [](bool newestFirst) {
        return [newestFirst](const SortItem& a, const SortItem& b) {
            const QDateTime& first = a.document->importedAt;
            const QDateTime& second = b.document->importedAt;
            if (first != second)
                return newestFirst ? first > second : first < second;
            return tieBreak(a, b);
        };
    };
    switch (sort) {
    case LibrarySort::newest:
        std::ranges::sort(kept, byDate(true));
        break;
    case LibrarySort::oldest:
        std::ranges::sort(kept, byDate(false));
        break;
    case LibrarySort::name:
        std::ranges::sort(kept, [](const SortItem& a, const SortItem& b) {
            if (const int order = a.nameKey.compare(b.nameKey); order != 0)
                return order < 0;
            return tieBreak(a, b);
        });
        break;
    case LibrarySort::expiringSoon:
        std::ranges::sort(kept, [](const SortItem& a, const SortItem& b) {
            // No expiry counts as the distant future.
            if (a.expiry != b.expiry) {
                // With an expiry on one side only, that side comes first; two items without any
                // count as equal here and go on to the import date.
                if (!a.expiry || !b.expiry)
                    return a.expiry.has_value();
                return *a.expiry < *b.expiry;
            }
            // Equal expiries are common: every item saved before the policy was adopted ends at
            // the same moment, so the older import goes first.
            if (a.document->importedAt != b.document->importedAt)
                return a.document->importedAt < b.document->importedAt;
            return tieBreak(a, b);
        });
        break;
    }

    QList<ReferenceDocument> result;
    result.reserve(qsizetype(kept.size()));
    for (const SortItem& item : kept)
        result.append(*item.document);
    return result;
}

ReferenceDocument renamed(const ReferenceDocument& document, const QString& name)
{
    ReferenceDocument copy = document;
    // Only the first rename records the old name: "scan.pdf" renamed to "Tax" and then to "Tax 2"
    // still has "scan.pdf" as its original name.
    if (!copy.originalName)
        copy.originalName = document.name;
    copy.name = text::trimmed(name);
    // Runs after both names are set, so it checks the copy as it will be returned; if it throws,
    // the caller's document is untouched.
    copy.validate();
    return copy;
}

QList<ReferenceDocument> removing(const std::set<QUuid>& ids, const QList<ReferenceDocument>& documents)
{
    QList<ReferenceDocument> kept;
    kept.reserve(documents.size());
    for (const ReferenceDocument& document : documents)
        if (!ids.contains(document.id))
            kept.append(document);
    return kept;
}

QString preview(const QString& text)
{
    // The cut comes before the white space is joined, so the result can be shorter than 240
    // characters, and only that prefix is split into words.
    return words(text::graphemePrefix(text, 240)).join(u' ');
}

QString displayName(const ReferenceDocument& document)
{
    if (!document.captureKind)
        return document.name;
    const QStringList parts = document.name.split(nameSeparator);
    // The kind's title must match as well, so a name that merely begins with "Capture" is left
    // alone. "Capture", title, source and day make four parts, of which the last three are shown.
    if (parts.size() >= 4 && parts.at(0) == u"Capture"_s && parts.at(1) == title(*document.captureKind))
        return parts.mid(1).join(nameSeparator);
    return document.name;
}

std::optional<QString> captureHeadline(const ReferenceDocument& document, const QLocale& locale,
                                       const QTimeZone& zone)
{
    if (!document.captureKind)
        return std::nullopt;
    if (auto identifier = identifierHeadline(document.text))
        return identifier;
    if (auto prose = proseHeadline(document.text))
        return prose;
    const QStringList parts = document.name.split(nameSeparator);
    // The third part of the name is the source; a name with fewer than four parts, as a rename can
    // leave, gives "Screen".
    const QString source = parts.size() >= 4 ? parts.at(2) : u"Screen"_s;
    return source + u" capture · "_s + localizedSkeleton(document.importedAt, locale, zone, u"dMMM"_s);
}

QString typeName(const ReferenceDocument& document)
{
    if (document.captureKind)
        return u"Capture · "_s + title(*document.captureKind);
    const QString extension = fileExtension(document);
    // For the known extensions only a PDF's label depends on `usedOCR`; images are labelled OCR by
    // their extension alone.
    if (extension == u"pdf")
        return document.usedOCR ? u"PDF · OCR"_s : u"PDF"_s;
    if (extension == u"docx")
        return u"Word document"_s;
    if (extension == u"rtf")
        return u"Rich text"_s;
    if (extension == u"png" || extension == u"jpg" || extension == u"jpeg" || extension == u"heic")
        return u"Image · OCR"_s;
    if (extension == u"md" || extension == u"markdown")
        return u"Markdown"_s;
    if (extension == u"txt")
        return u"Text document"_s;
    return document.usedOCR ? u"Document · OCR"_s : u"Document"_s;
}

QString symbol(const ReferenceDocument& document)
{
    // The capture test comes first, so the extension in a capture's name has no say.
    if (document.captureKind)
        return u"viewfinder"_s;
    const QString extension = fileExtension(document);
    if (extension == u"pdf")
        return u"doc.richtext"_s;
    if (extension == u"png" || extension == u"jpg" || extension == u"jpeg" || extension == u"heic")
        return u"photo"_s;
    return u"doc.text"_s;
}

} // namespace LibraryBrowser

} // namespace scrivla
