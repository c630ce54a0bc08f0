#pragma once
// The rules the library screens draw with: which saved items a filter and a
// search show and in which order, how an item is renamed or removed, and the
// texts and symbol that present an item (its shown name, a capture's short
// headline, a type label, a symbol name). Pure functions over
// `ReferenceDocument` values; none changes its arguments.
//
// A search runs on every keystroke over up to 300 texts of 60,000 units, so
// the folded texts it compares are kept in a `LibrarySearchTexts` between
// calls: each item is folded again only when its texts change.

#include "LibraryRetentionPolicy.h"
#include "ReferenceDocument.h"

#include "ScrivlaCore/Support/Enum.h"
#include "ScrivlaCore/Support/LocalizedOrder.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QLocale>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <array>
#include <optional>
#include <set>

namespace scrivla {

enum class LibraryCategory { all, captures, documents };

QString rawValue(LibraryCategory category);
std::optional<LibraryCategory> fromRawValue(std::type_identity<LibraryCategory>, const QString& raw);
constexpr std::array<LibraryCategory, 3> allCases(std::type_identity<LibraryCategory>)
{
    return {LibraryCategory::all, LibraryCategory::captures, LibraryCategory::documents};
}
// Every item, the captures alone, or the imported documents alone.
bool includes(LibraryCategory category, const ReferenceDocument& document);

enum class LibrarySort { newest, oldest, name, expiringSoon };

QString rawValue(LibrarySort sort);
std::optional<LibrarySort> fromRawValue(std::type_identity<LibrarySort>, const QString& raw);
constexpr std::array<LibrarySort, 4> allCases(std::type_identity<LibrarySort>)
{
    return {LibrarySort::newest, LibrarySort::oldest, LibrarySort::name, LibrarySort::expiringSoon};
}

// The folded name, text and original name of the items last searched, and
// the sort keys of their names, kept by id. An entry is made again when one
// of its texts differs; items no longer listed are forgotten. Not shared
// between threads.
class LibrarySearchTexts {
public:
    struct Entry {
        QString name;
        QString text;
        std::optional<QString> originalName;
        QString foldedName;
        QString foldedText;
        std::optional<QString> foldedOriginalName;
        QByteArray nameKey;
        // The id's canonical text, the order's last tie-break.
        QString idText;
    };

    LibrarySearchTexts() = default;
    LibrarySearchTexts(const LibrarySearchTexts&) = delete;
    LibrarySearchTexts& operator=(const LibrarySearchTexts&) = delete;

    // The entry of `document`, made when missing or out of date.
    const Entry& entry(const ReferenceDocument& document);
    // Forgets every entry whose id is not among `documents`.
    void keepOnly(const QList<ReferenceDocument>& documents);
    qsizetype size() const { return m_entries.size(); }

private:
    text::LocalizedStandardOrder m_order;
    QHash<QUuid, Entry> m_entries;
};

namespace LibraryBrowser {

inline const QString nameSeparator = QStringLiteral(" · ");

// The items to show: unexpired under `retention` at `now`, in `category`,
// matching the trimmed `search` in name, text or original name (canonical
// composition and full case folding; a blank search keeps all), ordered by
// `sort` with the ids' text as the last tie-break. `texts` keeps the folded
// texts between calls; without it they are folded for this call alone.
QList<ReferenceDocument> items(const QList<ReferenceDocument>& documents, LibraryCategory category,
                               const QString& search, LibrarySort sort, const LibraryRetentionPolicy& retention,
                               const QDateTime& now, LibrarySearchTexts* texts = nullptr);

// A copy named `name` trimmed; the first name survives in `originalName`.
// Throws DocumentError(tooMuchText) when the copy is not valid.
ReferenceDocument renamed(const ReferenceDocument& document, const QString& name);

// The items whose id is not in `ids`, in their order.
QList<ReferenceDocument> removing(const std::set<QUuid>& ids, const QList<ReferenceDocument>& documents);

// The first 240 characters of `text` on one line, runs of white space made
// one space.
QString preview(const QString& text);

// A capture named "Capture · <its kind's title> · …" (four parts or more)
// loses its leading "Capture · "; every other name shows as it is.
QString displayName(const ReferenceDocument& document);

// A short title of a capture: an order or tracking number found in its
// text, else its first prose line, else its source and day; none for an
// imported document. The day is written in `locale` and `zone`.
std::optional<QString> captureHeadline(const ReferenceDocument& document, const QLocale& locale = QLocale(),
                                       const QTimeZone& zone = QTimeZone::systemTimeZone());

// "Capture · <kind>", or the document's kind by its file extension.
QString typeName(const ReferenceDocument& document);

// "viewfinder", "doc.richtext", "photo" or "doc.text".
QString symbol(const ReferenceDocument& document);

} // namespace LibraryBrowser

} // namespace scrivla
