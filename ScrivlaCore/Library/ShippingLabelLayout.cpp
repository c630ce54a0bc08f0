/*
 * Turns captured DHL and DPD shipping labels into text blocks with carrier, tracking number and
 * recipient or label text. DHL is tried first, working from each number line up to its mark and
 * the recipient between them; DPD follows if that yields nothing, and cuts the capture into
 * columns, one per number. A number with letters that look like zeros must be settled by a nearby
 * barcode, and if that fails the reading yields nothing. Saved plain text has neither positions
 * nor barcodes, so it is accepted for a single DHL label with a fully numeric number. Vertical
 * positions grow upwards.
 */
#include "ShippingLabelLayout.h"

#include "CaptureCharacters.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>

namespace scrivla::ShippingLabelLayout {

namespace {

using namespace Qt::Literals::StringLiterals;

const Regex& dhlMark()
{
    static const Regex pattern(u"(?i)\\bDHL\\s+PAKET\\b"_s);
    return pattern;
}

const Regex& sendungsnummerLine()
{
    static const Regex pattern(u"(?im)^\\s*Sendungs\\s*(?:nr|nummer)\\b"_s);
    return pattern;
}

const Regex& trackingPrefix()
{
    // Also takes the separators after the word, so that "Sendungsnr.: 0034" leaves "0034" and a
    // line with the label alone leaves nothing.
    static const Regex pattern(u"(?i)^\\s*(?:Sendungs\\s*(?:nr|nummer)|Tracking(?:\\s*(?:number|no))?)\\b[ .:\\t]*"_s);
    return pattern;
}

const Regex& recipientPrefix()
{
    static const Regex pattern(u"(?i)^\\s*(?:An|To|Recipient|Empfänger)\\s*:\\s*"_s);
    return pattern;
}

const Regex& dhlNumberPattern()
{
    // Twenty characters, each after the first optionally preceded by one space, tab or hyphen. The
    // letter O is let in as a possible misread zero, which confirmedDHLNumber() has to settle.
    static const Regex pattern(u"^[0-9Oo](?:[ \\t-]?[0-9Oo]){19}$"_s);
    return pattern;
}

const Regex& dpdWord()
{
    static const Regex pattern(u"(?i)\\bdpd\\b"_s);
    return pattern;
}

const Regex& dpdNumberPattern()
{
    // Either spaced groups of 4, 4, 4 and 2, where @ and O may stand for zeros, or fourteen plain
    // digits in a row. The look-arounds refuse a piece of a longer run. Group 1 is the number.
    static const Regex pattern(
        u"(?<![\\d@Oo])([\\d@Oo]{4}[\\t ]+[\\d@Oo]{4}[\\t ]+[\\d@Oo]{4}[\\t ]+[\\d@Oo]{2}|\\d{14})(?![\\d@Oo])"_s);
    return pattern;
}

const Regex& columnBreak()
{
    // One or two spaces stay within a column; a tab or three spaces end it.
    static const Regex pattern(u"\\t| {3,}"_s);
    return pattern;
}

// The text after the pattern's first match; none without a match.
std::optional<QString> textAfter(const Regex& pattern, const QString& text)
{
    const std::optional<RegexMatch> match = pattern.firstMatch(text);
    if (!match)
        return std::nullopt;
    return text.sliced(match->whole.end);
}

double widthOf(const CaptureBounds& box)
{
    return box.maxX() - box.minX();
}

double heightOf(const CaptureBounds& box)
{
    return box.maxY() - box.minY();
}

// Usable barcodes whose horizontal centre lies near the line's.
QList<CaptureBarcode> barcodesNear(const CaptureTextLine& line, const QList<CaptureBarcode>& barcodes)
{
    QList<CaptureBarcode> near;
    for (const CaptureBarcode& barcode : barcodes) {
        if (capturetext::isOversizedPayload(barcode.payload))
            continue;
        // A barcode 0.3 wide reaches 0.18 to either side of its centre; one 0.1 wide would reach
        // 0.06 and gets the minimum of 0.12.
        const double reach = std::max(0.6 * widthOf(barcode.bounds), 0.12);
        if (std::abs(barcode.bounds.midX() - line.bounds.midX()) < reach)
            near.append(barcode);
    }
    return near;
}

QList<CaptureTextLine> sameRowNeighbours(const CaptureTextLine& line, const QList<CaptureTextLine>& lines,
                                         double tolerance)
{
    QList<CaptureTextLine> neighbours;
    for (const CaptureTextLine& other : lines) {
        // Neighbours start just right of the line's end: at most 0.01 of overlap, and less than
        // 0.08 of space.
        const double gap = other.bounds.minX() - line.bounds.maxX();
        if (std::abs(other.bounds.midY() - line.bounds.midY()) < tolerance && gap >= -0.01 && gap < 0.08)
            neighbours.append(other);
    }
    return neighbours;
}

bool isZeroLookAlike(char32_t c, bool dpd)
{
    return c == U'O' || c == U'o' || (dpd && c == U'@');
}

// Each position holds the number's character, or "0" for its look-alike.
bool agrees(const QList<uint>& candidate, const QList<uint>& number, bool dpd)
{
    if (candidate.size() != number.size())
        return false;
    // The allowance runs one way: an O in the printed number agrees with a barcode's 0, but not
    // with its 5.
    for (qsizetype i = 0; i < number.size(); ++i)
        if (candidate[i] != number[i] && !(candidate[i] == U'0' && isZeroLookAlike(char32_t(number[i]), dpd)))
            return false;
    return true;
}

std::optional<QString> onlyOne(const QStringList& distinct)
{
    // Differing barcode numbers are as useless as none, since nothing tells which one belongs to
    // the label.
    if (distinct.size() != 1)
        return std::nullopt;
    return distinct.front();
}

QString joinedBlocks(const QStringList& blocks)
{
    return blocks.join(u"\n\n"_s);
}

// Reading order within one label: rows top to bottom, a row left to right.
// Insertion keeps it stable and well defined with the tolerance.
QList<CaptureTextLine> readingOrder(const QList<CaptureTextLine>& lines)
{
    const auto before = [](const CaptureTextLine& a, const CaptureTextLine& b) {
        const double difference = std::abs(a.bounds.midY() - b.bounds.midY());
        // The tolerance makes this order non-transitive, which standard sorts do not allow: of
        // centres 0.500, 0.494 and 0.488, each ties with the next, yet the first and last differ.
        if (difference < 0.008)
            return a.bounds.minX() < b.bounds.minX();
        return a.bounds.midY() > b.bounds.midY();
    };
    QList<CaptureTextLine> ordered;
    for (const CaptureTextLine& line : lines) {
        qsizetype at = ordered.size();
        while (at > 0 && before(line, ordered[at - 1]))
            --at;
        ordered.insert(at, line);
    }
    return ordered;
}

} // namespace

QString firstColumn(const QString& text)
{
    // Trimmed before the split, so that an indent is not taken for an empty first column.
    const QString column = columnBreak().replaceAll(capturetext::trimmedSpacesAndTabs(text), u"\t"_s);
    return capturetext::trimmedSpacesAndTabs(column.section(u'\t', 0, 0));
}

bool isRecipientName(const QString& text)
{
    // A colon or an opening bracket refuses the text, which keeps a labelled field or a block's
    // marker line from passing as a name.
    const qsizetype length = text::graphemeCount(text);
    return length >= 3 && length <= 120 && capturetext::hasLetter(text) && !capturetext::hasDecimalDigit(text)
        && !text.contains(u':') && !text.contains(u'[');
}

std::optional<QString> dhlNumber(const QString& text)
{
    const QString column = firstColumn(text);
    if (!dhlNumberPattern().matches(column))
        return std::nullopt;
    return capturetext::withoutWhiteSpace(column, true);
}

std::optional<QString> confirmedDHLNumber(const QString& number, const CaptureTextLine& line,
                                          const QList<CaptureBarcode>& barcodes)
{
    // A number read entirely as digits needs no barcode, and none is compared with it.
    if (capturetext::isAllNumeric(number))
        return number;
    const QList<uint> symbols = number.toUcs4();
    QStringList distinct;
    for (const CaptureBarcode& barcode : barcodesNear(line, barcodes)) {
        const QString payload = text::trimmed(barcode.payload);
        // The payload as a whole must be the number; unlike for DPD, a number inside a longer
        // payload does not count. Two barcodes with the same payload count once.
        if (!capturetext::isAllNumeric(payload) || !agrees(payload.toUcs4(), symbols, false))
            continue;
        if (!distinct.contains(payload))
            distinct.append(payload);
    }
    return onlyOne(distinct);
}

QString dhlBlock(int index, const QString& recipient, const QString& tracking)
{
    // Recipient and number go in through one call, so a "%2" within either is not taken for a
    // placeholder.
    return u"[Shipping label %1]\nCarrier: DHL\nTracking: %2\nRecipient: %3\n[End shipping label]"_s.arg(index).arg(
        tracking, recipient);
}

std::optional<QString> confirmedDPDNumber(const QString& number, const CaptureTextLine& line,
                                          const QList<CaptureBarcode>& barcodes)
{
    const QList<uint> symbols = number.toUcs4();
    if (symbols.size() != 14)
        return std::nullopt;
    if (capturetext::isAllNumeric(number))
        return number;
    // At least ten of the fourteen characters must be digits, which leaves at most four for a
    // barcode to settle.
    if (capturetext::numericCount(number) < 10)
        return std::nullopt;
    QStringList distinct;
    for (const CaptureBarcode& barcode : barcodesNear(line, barcodes)) {
        const QList<uint> payload = barcode.payload.toUcs4();
        qsizetype runStart = 0;
        // Runs one step past the end so that a run of digits reaching the last character is closed
        // too.
        for (qsizetype i = 0; i <= payload.size(); ++i) {
            if (i < payload.size() && capturetext::isNumeric(char32_t(payload[i])))
                continue;
            // Tries every stretch of fourteen within the run: sixteen digits give the starts 0, 1
            // and 2. A run shorter than fourteen gives none.
            for (qsizetype start = runStart; i - start >= 14; ++start) {
                const QList<uint> window = payload.mid(start, 14);
                if (!agrees(window, symbols, true))
                    continue;
                const QString text = QString::fromUcs4(reinterpret_cast<const char32_t*>(window.constData()), 14);
                if (!distinct.contains(text))
                    distinct.append(text);
            }
            runStart = i + 1;
        }
    }
    return onlyOne(distinct);
}

// The index counts from 1 and must be the candidate's place in columnStarts, which has to be
// sorted from left to right.
QString dpdBlock(int index, const Candidate& candidate, const QList<double>& columnStarts, double spacing,
                 const QList<CaptureTextLine>& lines)
{
    const qsizetype k = index - 1;
    const double start = columnStarts[k];
    const double left = std::max(start - 0.025, 0.0);
    // The last column has no right neighbour and borrows the common spacing. Starts 0.10 and 0.45
    // with spacing 0.35 give columns 0.075 to 0.425 and 0.425 to 0.775.
    const double next = k + 1 < columnStarts.size() ? columnStarts[k + 1] : start + spacing;
    const double right = std::min(next - 0.025, 1.0);
    const CaptureBounds& tracking = candidate.line.bounds;

    QList<CaptureTextLine> column;
    // The left edge belongs to the column and the right edge does not, so a line centred on the
    // border goes into one label.
    for (const CaptureTextLine& line : lines)
        if (left <= line.bounds.midX() && line.bounds.midX() < right)
            column.append(line);

    // The highest "dpd" line above the number marks the label's top; without one, the top is set
    // 0.5 above the number.
    std::optional<double> upper;
    for (const CaptureTextLine& line : column)
        if (line.bounds.midY() > tracking.midY() && dpdWord().contains(line.text))
            upper = std::max(upper.value_or(line.bounds.maxY()), line.bounds.maxY());
    double top = upper.value_or(std::min(tracking.maxY() + 0.5, 1.0));
    // The label reaches below the number in proportion to its height above it. With the top at
    // 0.80 and a number centred at 0.50 whose lower edge is 0.48, the bottom is 0.48 - 0.9 * 0.30
    // = 0.21.
    const double bottom = std::max(tracking.minY() - 0.9 * (top - tracking.midY()), 0.0);
    // Raised only after the bottom is set, so this margin does not also stretch the label
    // downwards.
    top += 0.015;
    // Wider lines run across the column's borders and would bring in text from other labels.
    const double widest = (right - left) + 0.03;

    QList<CaptureTextLine> labelLines;
    for (const CaptureTextLine& line : column)
        if (bottom <= line.bounds.midY() && line.bounds.midY() <= top && widthOf(line.bounds) <= widest)
            labelLines.append(line);
    QStringList texts;
    for (const CaptureTextLine& line : readingOrder(labelLines))
        texts.append(line.text);
    return u"[Shipping label %1]\nCarrier: DPD\nTracking: %2\n%3\n[End shipping label]"_s.arg(index).arg(
        candidate.number, texts.join(u'\n'));
}

// A line without a readable number is passed over. Once a number is read, a missing mark,
// recipient or barcode confirmation ends the whole reading, so no label is silently left out of
// the result.
std::optional<QString> dhlTextFromLines(const QList<CaptureTextLine>& lines, const QList<CaptureBarcode>& barcodes)
{
    QList<CaptureTextLine> marks;
    for (const CaptureTextLine& line : lines)
        if (dhlMark().contains(line.text))
            marks.append(line);
    if (marks.isEmpty())
        return std::nullopt;

    QStringList blocks;
    for (const CaptureTextLine& label : capturetext::topToBottom(lines)) {
        const std::optional<QString> after = textAfter(trackingPrefix(), label.text);
        if (!after)
            continue;
        QString numberText = capturetext::trimmedSpacesAndTabs(*after);
        // The number may stand in a cell of its own beside the label word. It is taken only if
        // exactly one line is there.
        if (numberText.isEmpty()) {
            const double tolerance = std::max(0.6 * heightOf(label.bounds), 0.008);
            const QList<CaptureTextLine> cells = sameRowNeighbours(label, lines, tolerance);
            if (cells.size() != 1)
                continue;
            numberText = cells.front().text;
        }
        const std::optional<QString> number = dhlNumber(numberText);
        if (!number)
            continue;

        const CaptureTextLine* mark = nullptr;
        // Takes the lowest mark above the number, so that with labels stacked in one column each
        // number gets its own label's mark.
        for (const CaptureTextLine& candidate : marks)
            if (candidate.bounds.midY() > label.bounds.midY()
                && std::abs(candidate.bounds.midX() - label.bounds.midX()) < 0.25
                && (!mark || candidate.bounds.midY() < mark->bounds.midY()))
                mark = &candidate;
        if (!mark)
            return std::nullopt;

        QList<CaptureTextLine> recipientLines;
        // The recipient line must lie between the mark and the number and start near the number
        // line's left edge. None or several leave the recipient in doubt.
        for (const CaptureTextLine& line : lines)
            if (recipientPrefix().contains(line.text) && label.bounds.midY() < line.bounds.midY()
                && line.bounds.midY() < mark->bounds.midY()
                && std::abs(line.bounds.minX() - label.bounds.minX()) < 0.08)
                recipientLines.append(line);
        if (recipientLines.size() != 1)
            return std::nullopt;
        const CaptureTextLine& recipientLine = recipientLines.front();

        QString recipient = firstColumn(textAfter(recipientPrefix(), recipientLine.text).value_or(QString()));
        // With nothing after the prefix, a single name beside it is used; with none or several
        // there, the nearest name less than 0.06 below is taken.
        if (recipient.isEmpty()) {
            const double tolerance = std::max(0.6 * heightOf(recipientLine.bounds), 0.012);
            QList<CaptureTextLine> beside;
            for (const CaptureTextLine& line : sameRowNeighbours(recipientLine, lines, tolerance))
                if (line != recipientLine && isRecipientName(line.text))
                    beside.append(line);
            if (beside.size() == 1) {
                recipient = beside.front().text;
            } else {
                QList<CaptureTextLine> below;
                for (const CaptureTextLine& line : lines) {
                    const double drop = recipientLine.bounds.midY() - line.bounds.midY();
                    if (line.bounds.midY() < recipientLine.bounds.midY() && drop < 0.06
                        && std::abs(line.bounds.minX() - recipientLine.bounds.minX()) < 0.06
                        && isRecipientName(line.text))
                        below.append(line);
                }
                if (below.isEmpty())
                    return std::nullopt;
                recipient = capturetext::topToBottom(below).front().text;
            }
        }
        if (!isRecipientName(recipient))
            return std::nullopt;
        const std::optional<QString> confirmed = confirmedDHLNumber(*number, label, barcodes);
        if (!confirmed)
            return std::nullopt;
        // Numbered by the blocks made so far, so skipped lines leave no gaps.
        blocks.append(dhlBlock(int(blocks.size()) + 1, recipient, *confirmed));
    }
    if (blocks.isEmpty() || blocks.size() > maximumLabels)
        return std::nullopt;
    return joinedBlocks(blocks);
}

std::optional<QString> dpdTextFromLines(const QList<CaptureTextLine>& lines, const QList<CaptureBarcode>& barcodes)
{
    if (std::ranges::none_of(lines, [](const CaptureTextLine& line) { return dpdWord().contains(line.text); }))
        return std::nullopt;
    QList<Candidate> candidates;
    for (const CaptureTextLine& line : capturetext::topToBottom(lines)) {
        // Lines this narrow are passed over before any matching, so their text can neither add a
        // number nor end the reading.
        if (widthOf(line.bounds) <= 0.06)
            continue;
        const std::vector<RegexMatch> matches = dpdNumberPattern().allMatches(line.text);
        if (matches.size() > 1)
            return std::nullopt;
        if (matches.empty())
            continue;
        const QString compact = capturetext::withoutWhiteSpace(matches.front().captured(line.text, 1));
        const std::optional<QString> number = confirmedDPDNumber(compact, line, barcodes);
        // One unconfirmed number gives up every label, not just its own.
        if (!number)
            return std::nullopt;
        // A number printed twice makes one label, placed by its topmost line.
        if (std::ranges::none_of(candidates, [&](const Candidate& known) { return known.number == *number; }))
            candidates.append({*number, line});
    }
    if (candidates.isEmpty() || candidates.size() > maximumLabels)
        return std::nullopt;
    // Puts the labels in order from left to right, which dpdBlock() relies on to find each
    // column's right neighbour.
    std::ranges::stable_sort(candidates, {}, [](const Candidate& c) { return c.line.bounds.minX(); });

    QList<double> starts;
    for (const Candidate& candidate : candidates)
        starts.append(candidate.line.bounds.minX());
    // Stands for a single label. With several, the smallest gap replaces it: starts 0.05, 0.35 and
    // 0.60 give 0.25.
    double spacing = 0.65;
    for (qsizetype k = 0; k + 1 < starts.size(); ++k) {
        const double gap = starts[k + 1] - starts[k];
        // Numbers this close cannot be told apart as columns. Labels stacked one above the other
        // therefore give nothing.
        if (gap <= 0.16)
            return std::nullopt;
        spacing = k == 0 ? gap : std::min(spacing, gap);
    }
    QStringList blocks;
    for (qsizetype k = 0; k < candidates.size(); ++k)
        blocks.append(dpdBlock(int(k) + 1, candidates[k], starts, spacing, lines));
    return joinedBlocks(blocks);
}

std::optional<QString> textFromLines(const QList<CaptureTextLine>& lines, const QList<CaptureBarcode>& barcodes)
{
    // DPD is also tried when DHL text was present but its reading was given up.
    if (std::optional<QString> dhl = dhlTextFromLines(lines, barcodes))
        return dhl;
    return dpdTextFromLines(lines, barcodes);
}

bool looksLikeDHLLabel(const QString& text)
{
    return dhlMark().contains(text) && sendungsnummerLine().contains(text);
}

std::optional<QString> plainTextRecipient(qsizetype index, const QStringList& lines)
{
    const std::optional<QString> after = textAfter(recipientPrefix(), lines[index]);
    if (!after)
        return std::nullopt;
    QString value = firstColumn(*after);
    // A prefix with nothing after it takes the first column of the next line; on the last line
    // there is none and the name check fails.
    if (value.isEmpty() && index + 1 < lines.size())
        value = firstColumn(lines[index + 1]);
    if (!isRecipientName(value))
        return std::nullopt;
    return value;
}

std::optional<QString> textFromPlainText(const QString& text)
{
    // Text that already holds label blocks is not converted again.
    if (text.contains(u"[Shipping label "_s) || !looksLikeDHLLabel(text))
        return std::nullopt;
    const QStringList lines = capturetext::lines(text);
    // Counts lines, not occurrences. Without positions, the parts of two labels could not be
    // matched to each other.
    if (std::ranges::count_if(lines, [](const QString& line) { return dhlMark().contains(line); }) != 1)
        return std::nullopt;
    QStringList numbers;
    QStringList recipients;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (const std::optional<QString> after = textAfter(trackingPrefix(), lines[i])) {
            const std::optional<QString> number = dhlNumber(*after);
            // No barcode can settle a look-alike here, so a number with a letter O is ignored.
            if (number && capturetext::isAllNumeric(*number))
                numbers.append(*number);
        }
        if (const std::optional<QString> recipient = plainTextRecipient(i, lines))
            recipients.append(*recipient);
    }
    // Repeats are counted too: the same number on two lines is refused like two different ones.
    if (numbers.size() != 1 || recipients.size() != 1)
        return std::nullopt;
    return dhlBlock(1, recipients.front(), numbers.front());
}

} // namespace scrivla::ShippingLabelLayout
