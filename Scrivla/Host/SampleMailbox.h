#pragma once
// The sample mailbox the Linux program fills the simulated Mail with: a few
// accounts, their mailboxes and messages, and the mail that arrives with
// Get New Mail, kept in one JSON data file that ships with the program.
//
//   {"accounts": [{"id": "<UUID>", "name": "Work",
//                  "user": {"name": "…", "address": "…"},
//                  "mailboxes": [{"name": "Inbox", "messages": [
//                      {"from": {"name": "…", "address": "…"}, "to": [{…}], "cc": [{…}],
//                       "subject": "…", "date": "12 May 2026 at 09:30", "sentDaysAgo": 1.5,
//                       "read": true, "flagged": false, "replied": true,
//                       "messageID": "<…>", "inReplyTo": "<…>", "references": "<…> <…>",
//                       "headers": ["List-Id: <…>"], "body": "…"}],
//                  "incoming": [{"from": …, "to": …, "subject": …, "messageID": …, "body": …}]}]}]}
//
// "cc" is optional, as is a name. "sentDaysAgo" dates a message sent that
// many days before the program started (without it Mail gives no date
// sent); "date", the date as Mail writes it, then follows from it unless
// given. The date text is also the date received. "read", "flagged" and
// "replied" are Mail's marks (false when left out). "messageID",
// "inReplyTo" and "references" are those headers; "headers" are further
// header lines (a list's or an automatic reply's). "incoming" holds messages
// that are not filed at load: Get New Mail files them one at a time, unread
// and dated when they arrive. A file that is damaged in any part files
// nothing: Mail starts empty.

#include "Platform/SimulatedMail/SimulatedMail.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace scrivla::platform {
class SimulatedMailWindows;
} // namespace scrivla::platform

namespace scrivla {

class SampleMailbox {
public:
    // The file that ships with the program.
    static QByteArray shipped();

    // Files the accounts, mailboxes and messages of `bytes` in `mail`;
    // answers why nothing was filed when the file is damaged.
    static std::optional<QString> load(platform::SimulatedMail& mail, const QByteArray& bytes,
                                       const QDateTime& start = QDateTime::currentDateTimeUtc());

    // Mail as the Linux program hosts it: the shipped mailbox filed (an
    // unreadable one is reported on standard error), Mail running with its
    // viewer on the first mailbox, shown as windows unless `showWindows` is
    // false (then there are none).
    static std::unique_ptr<platform::SimulatedMailWindows> host(const std::shared_ptr<platform::SimulatedMail>& mail,
                                                               bool showWindows);
};

} // namespace scrivla
