/*
 * Groups the recognised lines into visual rows, joins each row from left to right and builds the
 * analysis from the resulting text. When a shipment table or a shipping label is found, its text
 * takes the place of the plain rows. Redaction comes before the kind and the fields are worked
 * out, so both see only filtered text. The rows read with low confidence are collected on the way
 * and later mark fields for review.
 */
#include "CaptureParser.h"

#include "CaptureCharacters.h"
#include "CaptureSecretFilter.h"
#include "ShipmentTableLayout.h"
#include "ShippingLabelLayout.h"

#include "ScrivlaCore/Support/Regex.h"
#include "ScrivlaCore/Support/Text.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace scrivla::CaptureParser {

namespace {

using namespace Qt::Literals::StringLiterals;

// Keyword searches run on lower-cased text without case folding; they have no
// word boundaries, so a keyword inside a longer word counts.
const std::vector<std::pair<CaptureKind, Regex>>& kindPatterns()
{
    static const std::vector<std::pair<CaptureKind, Regex>> patterns = [] {
        std::vector<std::pair<CaptureKind, Regex>> made;
        // The order decides, because kindOf takes the first pattern that matches: text with both a
        // tracking word and an invoice word is a shipment. Correspondence has no pattern, so it is
        // never the result here.
        made.emplace_back(CaptureKind::shipment,
                          Regex(u"tracking|shipment|lieferung|sendung|zásilk|livraison|spedizione|envío"_s));
        made.emplace_back(CaptureKind::invoice, Regex(u"invoice|rechnung|faktur|facture|factura|fattura"_s));
        made.emplace_back(CaptureKind::order, Regex(u"order|bestellung|objednáv|commande|ordine|pedido"_s));
        made.emplace_back(CaptureKind::technical, Regex(u"error|exception|fehler|chyba|erreur|errore"_s));
        return made;
    }();
    return patterns;
}

struct FieldRule {
    QString label;
    Regex pattern;
    // Values under this label are always to be checked by the user.
    bool alwaysReview;
};

const std::vector<FieldRule>& fieldRules()
{
    static const std::vector<FieldRule> rules = [] {
        std::vector<FieldRule> made;
        const auto add = [&made](const QString& label, const QString& pattern, bool review) {
            made.push_back({label, Regex(pattern), review});
        };
        add(u"Tracking"_s, u"tracking|sendungsnr|sendungsnummer|sledovac|suivi"_s, true);
        add(u"Order"_s, u"order|bestell|objednáv|commande|ordine|pedido"_s, true);
        add(u"Status"_s,
            u"status|in transit|not delivered|delivered|unterwegs|nicht zugestellt|zugestellt|doručen|livré"_s, false);
        add(u"Delivery estimate"_s,
            u"expected|estimated|voraussichtlich|delivery date|liefertermin|očekávan|livraison prévue|entrega prevista"_s,
            true);
        add(u"Invoice"_s, u"invoice|rechnung|faktur|facture|fattura"_s, true);
        add(u"Amount"_s, u"amount|total|betrag|summe|celkem|montant|importo"_s, true);
        add(u"Due date"_s, u"due date|fällig|splatnost|échéance|vencimiento|scadenza"_s, true);
        add(u"Error"_s, u"error|exception|fehler|chyba|erreur|errore"_s, false);
        return made;
    }();
    return rules;
}

double heightOf(const CaptureTextLine& line)
{
    return std::abs(line.bounds.height);
}

std::vector<QList<CaptureTextLine>> rowsOf(const QList<CaptureTextLine>& lines)
{
    std::vector<QList<CaptureTextLine>> rows;
    for (const CaptureTextLine& line : capturetext::topToBottom(lines)) {
        // A line is compared with the first line of each row, not the last one added, so a slanted
        // row cannot drift step by step into its neighbour. The smaller height sets the tolerance:
        // heights 0.04 and 0.02 allow 0.45 × 0.02 = 0.009 between the centres. Two heights of 0.01
        // would allow only 0.0045, so the floor of 0.008 applies.
        auto row = std::ranges::find_if(rows, [&line](const QList<CaptureTextLine>& candidate) {
            const CaptureTextLine& first = candidate.front();
            const double tolerance = std::max(0.45 * std::min(heightOf(first), heightOf(line)), 0.008);
            return std::abs(first.bounds.midY() - line.bounds.midY()) <= tolerance;
        });
        if (row != rows.end())
            row->append(line);
        else
            rows.push_back({line});
    }
    return rows;
}

CaptureKind kindOf(const QString& lowered)
{
    for (const auto& [kind, pattern] : kindPatterns())
        if (pattern.contains(lowered))
            return kind;
    return CaptureKind::general;
}

QList<CaptureField> fieldsOf(const QString& text, const QStringList& uncertainLines)
{
    const QStringList lines = text.split(u'\n');
    QStringList lowered;
    for (const QString& line : lines)
        lowered.append(text::lowercased(line));
    QList<CaptureField> fields;
    // Fields come out in rule order, then line order. One line can give several: "Invoice total:
    // 40" is an Invoice field and an Amount field.
    for (const FieldRule& rule : fieldRules()) {
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!rule.pattern.contains(lowered[i]))
                continue;
            QString value = lines[i];
            // A line ending in a colon takes the next line as its value, so "Status:" above
            // "Delivered" becomes "Status: Delivered". On the last line the label stands alone.
            if (capturetext::trimmedSpacesAndTabs(lines[i]).endsWith(u':') && i + 1 < lines.size())
                value += u' ' + lines[i + 1];
            const bool review = rule.alwaysReview || uncertainLines.contains(lines[i]);
            fields.append({rule.label, text::graphemePrefix(value, maximumFieldValueLength), review});
            // At 16 fields the search ends, so rules further down the list may get none.
            if (fields.size() == maximumFields)
                return fields;
        }
    }
    return fields;
}

} // namespace

CaptureAnalysis analyze(const QList<CaptureTextLine>& lines, const QList<CaptureBarcode>& barcodes)
{
    QStringList rowTexts;
    QStringList uncertain;
    for (QList<CaptureTextLine> row : rowsOf(lines)) {
        // Sorts by left edge; being stable, it keeps the order from rowsOf for pieces with the
        // same edge.
        std::ranges::stable_sort(row, {}, [](const CaptureTextLine& line) { return line.bounds.minX(); });
        QStringList texts;
        for (const CaptureTextLine& line : row)
            texts.append(line.text);
        const QString rowText = text::trimmed(texts.join(u"   "_s));
        // A repeat is dropped even when other rows lie between, and the first occurrence alone
        // decides whether the row counts as uncertain.
        if (rowText.isEmpty() || rowTexts.contains(rowText))
            continue;
        rowTexts.append(rowText);
        // One piece below 0.9 makes the whole row uncertain. The row is redacted here because this
        // list is returned beside the text and would otherwise still hold what was removed there.
        if (std::ranges::any_of(row, [](const CaptureTextLine& line) { return line.confidence < confidentLevel; }))
            uncertain.append(CaptureSecretFilter::redact(rowText).text);
    }

    // The table has precedence, and the label is tried only when there is none. Barcodes go to the
    // label layout alone, so they have no effect when a table is found.
    std::optional<QString> structured = ShipmentTableLayout::textFromLines(lines);
    if (!structured)
        structured = ShippingLabelLayout::textFromLines(lines, barcodes);
    // Runs on the joined text because a private-key block spans several rows; taken row by row,
    // only the row with its opening marker would be replaced.
    const CaptureSecretFilter::Redaction filtered =
        CaptureSecretFilter::redact(structured ? *structured : rowTexts.join(u'\n'));

    CaptureAnalysis analysis;
    analysis.text = filtered.text;
    analysis.redactionCount = filtered.count;
    analysis.kind = kindOf(text::lowercased(filtered.text));
    analysis.fields = fieldsOf(filtered.text, uncertain);
    analysis.uncertainLines = uncertain;
    return analysis;
}

} // namespace scrivla::CaptureParser
