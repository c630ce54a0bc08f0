#pragma once
// Collects what one logging category writes while the capture lives (one
// capture at a time).

#include <QList>
#include <QString>
#include <QtGlobal>

namespace scrivla::test {

class LogCapture {
public:
    struct Entry {
        QtMsgType type;
        QString message;

        bool operator==(const Entry&) const = default;
    };

    explicit LogCapture(const char* category); // the full name, e.g. "scrivla.AIService"
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QList<Entry>& entries() const { return m_entries; }
    QList<QString> messages() const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    QByteArray m_category;
    QList<Entry> m_entries;
    QtMessageHandler m_previous = nullptr;
};

} // namespace scrivla::test
