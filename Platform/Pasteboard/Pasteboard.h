#pragma once
// The system pasteboard: a list of items, each holding its data under one or
// more types, and a change count that moves with every change to it. A reader
// that copies the content compares the change count before and after to know
// it saw one state, and a writer compares it to know whether anything newer
// arrived since its own write.

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace scrivla::platform {

// The type under which plain text is written.
inline const QString plainTextPasteboardType = QStringLiteral("text/plain");
// The type under which rich text is written: an HTML document whose images
// are embedded in it.
inline const QString htmlPasteboardType = QStringLiteral("text/html");

// One pasteboard item: its data per type, in the item's order of types.
struct PasteboardItem {
    struct Entry {
        QString type;
        QByteArray data;
        bool operator==(const Entry&) const = default;
    };
    std::vector<Entry> entries;

    bool operator==(const PasteboardItem&) const = default;
};

class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    virtual qint64 changeCount() const = 0;

    // Makes the content readable by the three reads below without holding
    // the calling thread. Content that only another program can give is read
    // off the thread meanwhile, and the reads answer from that reading until
    // the event loop turns again; without it they find that content
    // unreadable. Content at hand is ready at once.
    virtual QCoro::Task<void> prepareRead() = 0;

    // How many items the pasteboard holds; absent when its list of items
    // cannot be read.
    virtual std::optional<qsizetype> itemCount() const = 0;
    // The types of the item at `index`, in the item's order.
    virtual QStringList types(qsizetype index) const = 0;
    // The data of the item at `index` under `type`; absent when it cannot be
    // read.
    virtual std::optional<QByteArray> data(qsizetype index, const QString& type) const = 0;

    // Empties the pasteboard and returns the change count afterwards.
    virtual qint64 clearContents() = 0;
    // Puts `text` on the pasteboard under the plain-text type; false when the
    // pasteboard did not take it.
    virtual bool setString(const QString& text) = 0;
    // Adds `items` in their order; false when the pasteboard did not take them.
    virtual bool writeItems(const std::vector<PasteboardItem>& items) = 0;
};

} // namespace scrivla::platform
