#pragma once
// Turns a captured shipment table (tracking numbers, order references and
// recipients in columns) into one self-contained row block per shipment, so
// that a reply can keep exactly the row of the parcel it is about. A reading
// gives every row or nothing: a table with one doubtful row gives nothing.
// Pure; any thread.

#include "CaptureTextLine.h"

#include <QList>
#include <QString>

#include <optional>

namespace scrivla::ShipmentTableLayout {

enum class Column { tracking, order, recipient };

struct Header {
    Column column = Column::tracking;
    // Left edge of the header's first line.
    double x = 0;
    // Lowest bottom edge among the header's lines.
    double bottom = 0;

    bool operator==(const Header&) const = default;
};

inline constexpr int maximumRows = 30;
inline constexpr int maximumRecipientLength = 160; // graphemes
inline constexpr int maximumReferenceLength = 80;  // graphemes

// The recognised lines of one capture, in recognition order.
std::optional<QString> textFromLines(const QList<CaptureTextLine>& lines);
// A saved text: rows at line breaks, cells at runs of spaces or tabs.
std::optional<QString> textFromPlainText(const QString& text);
// The normalised text holds "shipment", "number", "reference" and "recipient".
bool looksLikeShipmentTable(const QString& text);

// Folded in case and diacritics, single-spaced, "ref erence" joined again.
QString normalized(const QString& text);
// The one carrier the text names as a whole word; none when it names none or
// several.
std::optional<QString> carrierName(const QString& text);
bool isReferenceValue(const QString& value);
// The single line of `column` in the row of the tracking cell `row`.
std::optional<QString> cellText(Column column, const QList<Header>& headers, const QList<CaptureTextLine>& lines,
                                const CaptureTextLine& row);

} // namespace scrivla::ShipmentTableLayout
