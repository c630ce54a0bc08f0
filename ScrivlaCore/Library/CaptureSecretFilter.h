#pragma once
// Replaces card numbers, keys, tokens, passwords and private-key blocks in any
// text by fixed markers, and counts what it replaced. Pure; any thread.

#include <QString>

namespace scrivla::CaptureSecretFilter {

struct Redaction {
    QString text;
    int count = 0;

    bool operator==(const Redaction&) const = default;
};

Redaction redact(const QString& text);

} // namespace scrivla::CaptureSecretFilter
