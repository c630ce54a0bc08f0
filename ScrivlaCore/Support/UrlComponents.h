#pragma once
// The parts of a URL exactly as written (RFC 3986), for checks that must not
// see a normalized form: the scheme and host keep their letter case, the
// path stays percent-encoded, and an empty query or fragment ("…?", "…#") is
// present. QUrl lower-cases and repairs, so it cannot answer these questions.

#include <QString>

#include <optional>
#include <vector>

#include <QByteArrayView>

namespace scrivla {

// `value`'s UTF-8 bytes with each one outside the RFC 3986 unreserved set
// (letters, digits, "-", ".", "_", "~") and outside `kept` written as "%"
// and two upper-case hexadecimal digits.
QString percentEncoded(const QString& value, QByteArrayView kept = {});

// One item of a query, its name and value percent-decoded ("+" stays "+").
struct UrlQueryItem {
    QString name;
    std::optional<QString> value; // none for an item without "=", or one that is not UTF-8 once decoded

    bool operator==(const UrlQueryItem&) const = default;
};

struct UrlComponents {
    std::optional<QString> scheme;
    std::optional<QString> user;     // "@host" has an empty user
    std::optional<QString> password; // "user:@host" has an empty password
    std::optional<QString> host;     // percent-encoded, brackets kept for IP literals
    std::optional<int> port;         // absent for "host" and "host:"
    QString percentEncodedPath;
    std::optional<QString> query;
    std::optional<QString> fragment;

    bool operator==(const UrlComponents&) const = default;

    // No value when the text is not a URI reference: a character outside the
    // URI set, a broken percent escape, a bad scheme or a non-numeric port.
    static std::optional<UrlComponents> parse(const QString& text);

    // The query split at "&", each item at its first "="; no query or an
    // empty one has no items.
    std::vector<UrlQueryItem> queryItems() const;
};

} // namespace scrivla
