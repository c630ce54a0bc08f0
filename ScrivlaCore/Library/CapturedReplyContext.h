#pragma once
// One screen capture bound to a reply, as it travels with a generation request
// and the service requests. At most five go with one request.

#include "CaptureField.h"
#include "CaptureKind.h"

#include "ScrivlaCore/Support/JsonFwd.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>

namespace scrivla {

class Regex;

struct CapturedReplyContext {
    QUuid id;
    CaptureKind kind = CaptureKind::general;
    QString text;
    QString sourceApp;
    double capturedAt = 0; // seconds since 1970-01-01T00:00:00Z
    bool verified = false;
    QList<CaptureField> fields;

    bool operator==(const CapturedReplyContext&) const = default;

    // The given members as passed, and the fields the capture parser finds in
    // the text read as one line; each needs review exactly when the capture
    // is not verified. The JSON reader keeps stored fields as they are.
    static CapturedReplyContext make(QUuid id, CaptureKind kind, QString text, QString sourceApp, double capturedAt,
                                     bool verified);
    static QList<CaptureField> derivedFields(const QString& text, bool verified);

    // Label and row blocks of shipment captures, compiled once with a time
    // limit; a search past the limit finds no block.
    static const Regex& shipmentBlockPattern();
    // Keeps the one shipment block this mail is tied to most strongly; a
    // context with fewer than two blocks comes back unchanged. Throws
    // CaptureContextError(ambiguousShipment) without a unique best block.
    static CapturedReplyContext narrowed(const CapturedReplyContext& context, const Regex& blockPattern,
                                         const QString& message, const QString& recipient);
    // Each context narrowed, in order; the first refusal fails the call.
    static QList<CapturedReplyContext> forReply(const QList<CapturedReplyContext>& contexts, const QString& recipient,
                                                const QString& message);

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
