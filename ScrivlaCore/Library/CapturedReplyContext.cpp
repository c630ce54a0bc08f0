/*
 * Builds reply contexts from captured text, writes them to and reads them from JSON, and checks
 * the whole list of a request. A new context gets its fields by running the capture parser over
 * its text, while one read from JSON keeps its stored fields and is not parsed again. Neither way
 * applies the limits, so validate has to run on the finished list, and it stops at the first
 * broken rule.
 */
#include "CapturedReplyContext.h"

#include "CaptureContextError.h"
#include "CaptureParser.h"
#include "CaptureSecretFilter.h"

#include "ScrivlaCore/Support/Json.h"
#include "ScrivlaCore/Support/Text.h"

#include <QSet>

#include <cmath>

namespace scrivla {

namespace {
constexpr double allowedClockSkew = 60;  // seconds ahead of now
constexpr double maximumAge = 86'400;    // seconds
} // namespace

CapturedReplyContext CapturedReplyContext::make(QUuid id, CaptureKind kind, QString text, QString sourceApp,
                                                double capturedAt, bool verified)
{
    // Parsed before the return line moves `text` away; afterwards the parser would read a
    // moved-from string.
    QList<CaptureField> fields = derivedFields(text, verified);
    return {id, kind, std::move(text), std::move(sourceApp), capturedAt, verified, std::move(fields)};
}

QList<CaptureField> CapturedReplyContext::derivedFields(const QString& text, bool verified)
{
    QList<CaptureField> fields = CaptureParser::analyze({CaptureTextLine{text, 1.0f, {}}}, {}).fields;
    // Overwrites whatever the parser decided about review: the flag of the capture as a whole
    // counts here.
    for (CaptureField& field : fields)
        field.needsReview = !verified;
    return fields;
}

json::Json CapturedReplyContext::toJson() const
{
    return json::ObjectWriter()
        .set("id", id)
        .set("kind", kind)
        .set("text", text)
        .set("sourceApp", sourceApp)
        .set("capturedAt", capturedAt)
        .set("verified", verified)
        .set("fields", fields)
        .take();
}

CapturedReplyContext CapturedReplyContext::fromJson(const json::Json& value)
{
    const json::ObjectReader reader(value);
    return {reader.required<QUuid>("id"),         reader.required<CaptureKind>("kind"),
            reader.required<QString>("text"),     reader.required<QString>("sourceApp"),
            reader.required<double>("capturedAt"), reader.required<bool>("verified"),
            reader.required<QList<CaptureField>>("fields")};
}

void CapturedReplyContext::validate(const QList<CapturedReplyContext>& captures, const QDateTime& now)
{
    using enum CaptureContextErrorCase;
    if (captures.size() > maximumCount)
        throw CaptureContextError(tooMany);
    QSet<QUuid> ids;
    qsizetype total = 0;
    for (const CapturedReplyContext& capture : captures) {
        // A repeated id is reported as `tooMany`, the same case as a list that is too long.
        if (ids.contains(capture.id))
            throw CaptureContextError(tooMany);
        ids.insert(capture.id);
        total += capture.text.size();
    }
    // Tighter than the single limits together: five captures of 4,000 would come to 20,000, well
    // past 12,000.
    if (total > maximumTotalLength)
        throw CaptureContextError(tooLarge);

    const double nowSeconds = double(now.toMSecsSinceEpoch()) / 1000.0;
    for (const CapturedReplyContext& capture : captures) {
        if (text::isBlank(capture.text))
            throw CaptureContextError(empty);
        if (capture.text.size() > maximumTextLength || capture.sourceApp.size() > maximumSourceLength)
            throw CaptureContextError(tooLarge);
        // NaN would slip through each of the comparisons, so finiteness is tested first. A time up
        // to 60 seconds ahead of `now` passes; a bad time shares the case `tooLarge`.
        if (!std::isfinite(capture.capturedAt) || capture.capturedAt <= 0
            || capture.capturedAt > nowSeconds + allowedClockSkew)
            throw CaptureContextError(tooLarge);
        // A capture exactly 86,400 seconds old still passes.
        if (capture.capturedAt < nowSeconds - maximumAge)
            throw CaptureContextError(expired);
        if (!capture.verified)
            throw CaptureContextError(uncertain);
        // A finding refuses the list; the redacted text itself is not used.
        if (CaptureSecretFilter::redact(capture.text + u'\n' + capture.sourceApp).count > 0)
            throw CaptureContextError(sensitive);
    }
}

} // namespace scrivla
