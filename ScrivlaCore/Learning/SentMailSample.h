#pragma once
// One sent mail as read from Mail. Never stored and never coded: learning
// keeps only what style observation reduces it to.

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace scrivla {

struct SentMailSample {
    // Mail's message id within the folder.
    int id = 0;
    QDateTime date;
    // An address, or a display name with the address in angle brackets.
    QString sender;
    // The plain body, quoted history and signature included.
    QString text;
    // The addresses of the To recipients.
    std::vector<QString> recipients;
    // Absent when not read.
    std::optional<QString> subject;
    // The headers mark it as list, bulk or automatically submitted mail.
    bool automated = false;
    // The Message-ID; absent when not read, empty when Mail had none.
    std::optional<QString> messageKey;

    bool operator==(const SentMailSample&) const = default;
};

} // namespace scrivla
