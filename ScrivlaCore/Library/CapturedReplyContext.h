#pragma once
// One screen capture bound to a reply, as it travels with a generation request
// and the service requests. At most five go with one request.

#include "CaptureField.h"
#include "CaptureKind.h"

#include "ScrivlaCore/Support/Json.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace scrivla {

struct CapturedReplyContext {
    QUuid id;
    CaptureKind kind = CaptureKind::general;
    QString text;
    QString sourceApp;
    double capturedAt = 0; // seconds since 1970-01-01T00:00:00Z
    bool verified = false;
    QList<CaptureField> fields;

    bool operator==(const CapturedReplyContext&) const = default;

    json::Json toJson() const;
    static CapturedReplyContext fromJson(const json::Json& value);

    static constexpr qsizetype maximumCount = 5;
    static constexpr qsizetype maximumTotalLength = 12'000;
    static constexpr qsizetype maximumTextLength = 4'000;
    static constexpr qsizetype maximumSourceLength = 80;

    // Throws CaptureContextError for the first rule the list breaks.
    static void validate(const QList<CapturedReplyContext>& captures, const QDateTime& now);
};

} // namespace scrivla
