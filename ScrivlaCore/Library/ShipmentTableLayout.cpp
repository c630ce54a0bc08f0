/*
 * Rebuilds a shipment table as text blocks, one per row, from positioned lines or from plain text.
 * With positions, the column headers are found first, tracking numbers beneath their header then
 * fix the rows, and the other cells are looked up by header edge and row height. Plain text has no
 * positions, so the order of cells in a line decides instead. Both paths share the value checks
 * and the block writer, and both give up on the whole table when a row that has a tracking number
 * lacks a valid order or recipient. Vertical positions grow upwards, so a lower line has the
 * smaller value.
 */
#include "ShipmentTableLayout.h"

#include "CaptureCharacters.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace scrivla::ShipmentTableLayout {

namespace {

using namespace Qt::Literals::StringLiterals;

const Regex& brokenReference()
{
    static const Regex pattern(u"\\bref\\s+erence\\b"_s);
    return pattern;
}

const Regex& headerContinuation()
{
    // Matched against normalised text, so lower case is enough. It covers second header lines such
    // as "number" or "name 2 and".
    static const Regex pattern(u"^(?:number|reference|name\\s*\\d*|and|name\\s*\\d*\\s+and)$"_s);
    return pattern;
}

const Regex& trackingNumber()
{
    // Up to four letters, then a digit, then 5 to 32 letters, digits or hyphens: "AB123456"
    // matches, while "AB12345" is one character short.
    static const Regex pattern(u"(?i)^[a-z]{0,4}\\d[a-z0-9-]{5,32}$"_s);
    return pattern;
}

const Regex& referenceValue()
{
    // Needs a digit after the first character, so "#A-17" matches, but "7" alone and plain words
    // do not.
    static const Regex pattern(u"(?i)^[#a-z0-9][a-z0-9 _/-]*\\d[a-z0-9 _/-]*$"_s);
    return pattern;
}

const Regex& cellBreak()
{
    // A single space stays inside a cell, which keeps a name such as "Jane Doe" whole.
    static const Regex pattern(u"[\\t ]{2,}|\\t"_s);
    return pattern;
}

const std::vector<std::pair<QString, Regex>>& carriers()
{
    static const std::vector<std::pair<QString, Regex>> patterns = [] {
        std::vector<std::pair<QString, Regex>> made;
        for (const QString& name : {u"DHL"_s, u"DPD"_s, u"UPS"_s, u"FedEx"_s, u"GLS"_s, u"Royal Mail"_s})
            made.emplace_back(name, Regex(u"(?i)\\b"_s + Regex::escapedLiteral(name) + u"\\b"_s));
        return made;
    }();
    return patterns;
}

std::optional<Column> headerColumn(const QString& headerText)
{
    // Prefixes are written in the folded form that normalized() gives, hence "empfanger". Matching
    // only the start lets a header carry further words from the lines below it.
    static const std::pair<QString, Column> prefixes[] = {
        {u"shipment number"_s, Column::tracking},  {u"tracking number"_s, Column::tracking},
        {u"sendungsnummer"_s, Column::tracking},   {u"shipment reference"_s, Column::order},
        {u"order reference"_s, Column::order},     {u"bestellnummer"_s, Column::order},
        {u"recipient"_s, Column::recipient},       {u"empfanger"_s, Column::recipient},
    };
    for (const auto& [prefix, column] : prefixes)
        if (headerText.startsWith(prefix))
            return column;
    return std::nullopt;
}

bool isTrackingNumber(const QString& text)
{
    return trackingNumber().matches(text::trimmed(text));
}

bool isRecipient(const QString& value)
{
    // One digit anywhere refuses the value, so an address with a house number is not taken as a
    // recipient.
    return text::graphemeCount(value) <= maximumRecipientLength && capturetext::hasLetter(value)
        && !capturetext::hasDecimalDigit(value);
}

struct Row {
    QString tracking;
    QString order;
    QString recipient;
};

// The opening and closing lines must keep this form at the start of a line:
// CapturedReplyContext::shipmentBlockPattern() finds the blocks by them. A missing carrier leaves
// out its line.
QString blocks(const std::vector<Row>& rows, const std::optional<QString>& carrier)
{
    QStringList made;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        QStringList block{u"[Shipment row %1]"_s.arg(index + 1)};
        if (carrier)
            block.append(u"Carrier: "_s + *carrier);
        block.append(u"Tracking: "_s + rows[index].tracking);
        block.append(u"Order: "_s + rows[index].order);
        block.append(u"Recipient: "_s + rows[index].recipient);
        block.append(u"[End shipment row]"_s);
        made.append(block.join(u'\n'));
    }
    return made.join(u"\n\n"_s);
}

double heightOf(const CaptureTextLine& line)
{
    return std::abs(line.bounds.height);
}

// The smallest header edge right of `x`, or `fallbackWidth` past it.
double nextHeaderEdge(const QList<Header>& headers, double x, double fallbackWidth)
{
    std::optional<double> next;
    for (const Header& header : headers)
        if (header.x > x && (!next || header.x < *next))
            next = header.x;
    return next.value_or(x + fallbackWidth);
}

std::optional<Header> headerFor(const QList<Header>& headers, Column column)
{
    for (const Header& header : headers)
        if (header.column == column)
            return header;
    return std::nullopt;
}

// Tries every line as the first line of a header, joined with up to two lines close beneath it
// that share its left edge. "Shipment" above "number" thus reads as "shipment number" and becomes
// the tracking column.
QList<Header> findHeaders(const QList<CaptureTextLine>& lines)
{
    QList<Header> headers;
    for (const CaptureTextLine& anchor : lines) {
        QList<CaptureTextLine> below;
        for (const CaptureTextLine& line : lines) {
            const double rise = anchor.bounds.midY() - line.bounds.midY();
            if (line.bounds.midY() < anchor.bounds.midY() && rise < 0.065
                && std::abs(line.bounds.minX() - anchor.bounds.minX()) < 0.025)
                below.append(line);
        }
        below = capturetext::topToBottom(std::move(below)).mid(0, 2);
        QStringList parts{anchor.text};
        for (const CaptureTextLine& line : below)
            parts.append(line.text);
        const std::optional<Column> column = headerColumn(normalized(parts.join(u' ')));
        // The first line that yields a column keeps it; later matches for the same column are
        // ignored.
        if (!column || headerFor(headers, *column))
            continue;
        // The lines below may already be data cells. Only known header words lower the edge,
        // because textFromLines() looks for tracking cells beneath it and would otherwise lose the
        // first row.
        double bottom = anchor.bounds.minY();
        for (const CaptureTextLine& line : below)
            if (headerContinuation().matches(normalized(line.text)))
                bottom = std::min(bottom, line.bounds.minY());
        headers.append({*column, anchor.bounds.minX(), bottom});
    }
    return headers;
}

} // namespace

QString normalized(const QString& text)
{
    const QString folded = text::folded(text, true, true);
    const auto* data = reinterpret_cast<const char16_t*>(folded.utf16());
    const qsizetype size = folded.size();
    // Runs of white space become one space, none at either end; a lone
    // surrogate reads as U+FFFD.
    QString joined(size, Qt::Uninitialized);
    // Written in place without bounds checks, which holds because the output cannot outgrow the
    // folded text the buffer was sized for.
    char16_t* out = reinterpret_cast<char16_t*>(joined.data());
    qsizetype length = 0;
    bool pendingSpace = false;
    for (qsizetype index = 0; index < size;) {
        char32_t scalar = data[index];
        qsizetype width = 1;
        if (QChar::isSurrogate(scalar)) {
            if (QChar::isHighSurrogate(scalar) && index + 1 < size && QChar::isLowSurrogate(data[index + 1])) {
                scalar = QChar::surrogateToUcs4(data[index], data[index + 1]);
                width = 2;
            } else {
                scalar = QChar::ReplacementCharacter;
            }
        }
        // In ASCII only tab to carriage return and space are white space.
        const bool space = scalar < 0x80 ? (scalar == u' ' || (scalar >= u'\t' && scalar <= u'\r'))
                                         : capturetext::isWhiteSpace(scalar);
        if (space) {
            // Stays false until something has been written, which drops leading white space. A
            // space still pending at the end is never written.
            pendingSpace = length > 0;
        } else {
            // Never longer than the text: a space stands for at least one unit.
            if (std::exchange(pendingSpace, false))
                out[length++] = u' ';
            if (width == 2) {
                out[length++] = data[index];
                out[length++] = data[index + 1];
            } else {
                out[length++] = char16_t(scalar);
            }
        }
        index += width;
    }
    joined.resize(length);
    // The pattern needs its literal tail.
    if (!joined.contains(u"erence"))
        return joined;
    return brokenReference().replaceAll(joined, u"reference"_s);
}

std::optional<QString> carrierName(const QString& text)
{
    // Each carrier is tested once, so a name repeated in the text still counts as one, while two
    // different names give none.
    std::optional<QString> found;
    for (const auto& [name, pattern] : carriers()) {
        if (!pattern.contains(text))
            continue;
        if (found)
            return std::nullopt;
        found = name;
    }
    return found;
}

bool isReferenceValue(const QString& value)
{
    return text::graphemeCount(value) <= maximumReferenceLength && referenceValue().matches(value);
}

// The early test leaves out "reference", because a text with the broken "ref erence" passes only
// after normalized() has joined it.
bool looksLikeShipmentTable(const QString& text)
{
    // ASCII text folds to its lower case, and white space never makes or
    // breaks these words: their absence decides without the normal form.
    if (QtPrivate::isAscii(text)
        && std::ranges::any_of(std::array{u"shipment"_s, u"number"_s, u"recipient"_s},
                               [&](const QString& word) { return !text.contains(word, Qt::CaseInsensitive); }))
        return false;
    const QString normal = normalized(text);
    return std::ranges::all_of(std::array{u"shipment"_s, u"number"_s, u"reference"_s, u"recipient"_s},
                               [&](const QString& word) { return normal.contains(word); });
}

std::optional<QString> cellText(Column column, const QList<Header>& headers, const QList<CaptureTextLine>& lines,
                                const CaptureTextLine& row)
{
    const std::optional<Header> header = headerFor(headers, column);
    if (!header)
        return std::nullopt;
    // The cell must end before the next header, with 0.02 to spare. With headers at 0.30 and 0.55
    // the limit is 0.57; without a header further right it is 0.30 + 0.14 + 0.02 = 0.46.
    const double rightLimit = nextHeaderEdge(headers, header->x, 0.14) + 0.02;
    // A row 0.02 high allows 0.012 between the centres. For a row 0.01 high, 0.6 of the height is
    // 0.006, so the floor of 0.008 applies.
    const double tolerance = std::max(0.6 * heightOf(row), 0.008);
    std::optional<QString> found;
    for (const CaptureTextLine& line : lines) {
        if (std::abs(line.bounds.midY() - row.bounds.midY()) > tolerance
            || std::abs(line.bounds.minX() - header->x) >= 0.045 || line.bounds.maxX() >= rightLimit)
            continue;
        // A second line in the same place makes the cell doubtful, so neither is used.
        if (found)
            return std::nullopt;
        found = text::trimmed(line.text);
    }
    return found;
}

std::optional<QString> textFromLines(const QList<CaptureTextLine>& lines)
{
    const QList<Header> headers = findHeaders(lines);
    const auto tracking = headerFor(headers, Column::tracking);
    if (!tracking || !headerFor(headers, Column::order) || !headerFor(headers, Column::recipient))
        return std::nullopt;
    // All three headers are present by now, so the list is not empty. Bottom edges 0.12 or more
    // apart do not count as one header row.
    const auto [lowest, highest] = std::ranges::minmax(headers, {}, &Header::bottom);
    if (highest.bottom - lowest.bottom >= 0.12)
        return std::nullopt;

    // The tracking column sets the rows: a cell has to lie wholly beneath the lowest header, start
    // near the header's left edge and end before the next column.
    const double rightLimit = nextHeaderEdge(headers, tracking->x, 0.2) + 0.015;
    QList<CaptureTextLine> cells;
    for (const CaptureTextLine& line : lines)
        if (line.bounds.maxY() < lowest.bottom && std::abs(line.bounds.minX() - tracking->x) < 0.04
            && line.bounds.maxX() < rightLimit && isTrackingNumber(line.text))
            cells.append(line);
    if (cells.isEmpty() || cells.size() > maximumRows)
        return std::nullopt;
    cells = capturetext::topToBottom(std::move(cells));

    QStringList texts;
    for (const CaptureTextLine& line : lines)
        texts.append(line.text);
    // Read from the entire capture, so the same carrier goes into every block; when several are
    // named, no block gets one.
    const std::optional<QString> carrier = carrierName(texts.join(u'\n'));

    std::vector<Row> rows;
    for (const CaptureTextLine& cell : cells) {
        const std::optional<QString> order = cellText(Column::order, headers, lines, cell);
        // Leaving here drops the rows already read as well, since a partial table could lack the
        // very parcel a reply is about.
        if (!order || !isReferenceValue(*order))
            return std::nullopt;
        const std::optional<QString> recipient = cellText(Column::recipient, headers, lines, cell);
        if (!recipient || !isRecipient(*recipient))
            return std::nullopt;
        rows.push_back({text::trimmed(cell.text), *order, *recipient});
    }
    return blocks(rows, carrier);
}

std::optional<QString> textFromPlainText(const QString& text)
{
    // Text that already holds row blocks is left alone, so this function's own output is not
    // converted a second time.
    if (text.contains(u"[Shipment row "_s) || !looksLikeShipmentTable(text))
        return std::nullopt;
    std::optional<QString> carrier;
    bool carrierRead = false;
    std::vector<Row> rows;
    for (const QString& line : capturetext::lines(text)) {
        QStringList cells;
        // Every break becomes one tab, and empty pieces are dropped. A blank cell therefore leaves
        // no gap: a row with a blank order has just two cells and fails the count below.
        for (const QString& piece : cellBreak().replaceAll(line, u"\t"_s).split(u'\t')) {
            const QString cell = capturetext::trimmedSpacesAndTabs(piece);
            if (!cell.isEmpty())
                cells.append(cell);
        }
        // Lines that do not start with a tracking number, such as headers or notes, are skipped.
        // Once a line does start with one, it must be a complete row. Cells after the third are
        // ignored.
        if (cells.isEmpty() || !isTrackingNumber(cells[0]))
            continue;
        if (cells.size() < 3 || !isReferenceValue(cells[1]) || !isRecipient(cells[2]))
            return std::nullopt;
        // The carrier search covers the whole text, so it runs once, at the first good row, and
        // not at all when there is none.
        if (!std::exchange(carrierRead, true))
            carrier = carrierName(text);
        rows.push_back({text::trimmed(cells[0]), cells[1], cells[2]});
    }
    if (rows.empty() || rows.size() > std::size_t(maximumRows))
        return std::nullopt;
    return blocks(rows, carrier);
}

} // namespace scrivla::ShipmentTableLayout
