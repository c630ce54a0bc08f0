#pragma once
// The result of analysing one capture's recognised text.

#include "CaptureField.h"
#include "CaptureKind.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace scrivla {

struct CaptureAnalysis {
    // After secret filtering.
    QString text;
    CaptureKind kind = CaptureKind::general;
    // At most 16.
    QList<CaptureField> fields;
    // The filtered text of each row holding a low-confidence line, in row order.
    QStringList uncertainLines;
    // Secrets replaced in `text`.
    int redactionCount = 0;

    bool operator==(const CaptureAnalysis&) const = default;

    bool requiresReview() const;
};

} // namespace scrivla
