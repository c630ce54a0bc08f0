#pragma once
// The pasteboard over the desktop clipboard (QClipboard). The clipboard holds
// one item at most: its MIME formats are the item's types. The change count
// moves once for every change the program sees, its own writes included.

#include "Pasteboard.h"

#include <QMetaObject>
#include <QPointer>

class QClipboard;

namespace scrivla::platform {

class ClipboardPasteboard final : public Pasteboard {
public:
    // The application's clipboard; needs a QGuiApplication.
    ClipboardPasteboard();
    ~ClipboardPasteboard() override;
    ClipboardPasteboard(const ClipboardPasteboard&) = delete;
    ClipboardPasteboard& operator=(const ClipboardPasteboard&) = delete;

    qint64 changeCount() const override { return m_changeCount; }
    std::optional<qsizetype> itemCount() const override;
    QStringList types(qsizetype index) const override;
    std::optional<QByteArray> data(qsizetype index, const QString& type) const override;
    qint64 clearContents() override;
    bool setString(const QString& text) override;
    bool writeItems(const std::vector<PasteboardItem>& items) override;

private:
    // Runs one write of our own and counts it as exactly one change, whether
    // or not the platform reports it while the write runs.
    template <typename Write>
    void ownChange(Write&& write);

    QPointer<QClipboard> m_clipboard;
    QMetaObject::Connection m_connection;
    qint64 m_changeCount = 0;
    bool m_writing = false;
};

} // namespace scrivla::platform
