#pragma once
// The pasteboard over the desktop clipboard (QClipboard). The clipboard holds
// one item at most: its MIME formats are the item's types. The change count
// moves once for every change the program sees, its own writes included.

#include "Pasteboard.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

class QClipboard;

namespace scrivla::platform {

// What the clipboard's owner in another program answers, asked before the
// clipboard is read.
struct ClipboardOwner {
    enum class State {
        // No way to ask (no X11 display): the clipboard is read as it is.
        unknown,
        // Nobody owns the clipboard: it is empty.
        none,
        // The owner answered with `offeredTargets` data targets.
        answers,
        // The owner did not answer in time: its content cannot be read.
        silent,
    };
    State state = State::unknown;
    int offeredTargets = 0;
};

class ClipboardOwnerProbe {
public:
    virtual ~ClipboardOwnerProbe() = default;
    virtual ClipboardOwner probe() = 0;
};

class ClipboardPasteboard final : public Pasteboard {
public:
    // The application's clipboard; needs a QGuiApplication. Without a probe
    // the clipboard's content is taken as Qt reads it.
    explicit ClipboardPasteboard(std::shared_ptr<ClipboardOwnerProbe> probe = nullptr);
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
    // The owner's answer when another program owns the clipboard; unknown
    // when the program owns it or nothing can be asked.
    ClipboardOwner foreignOwner() const;

    QPointer<QClipboard> m_clipboard;
    std::shared_ptr<ClipboardOwnerProbe> m_probe;
    QMetaObject::Connection m_connection;
    qint64 m_changeCount = 0;
    bool m_writing = false;
};

} // namespace scrivla::platform
