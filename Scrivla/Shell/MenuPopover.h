#pragma once
// The content of the tray item's popover: the command rows, the "Generate when
// I reply" switch, the one-line status and the footer with the version and the
// settings button. It keeps no state of its own: every element is read again
// from its sources whenever one of them changes. Main thread only.

#include "Scrivla/Shell/MenuBarSources.h"
#include "ScrivlaCore/Model/AIMode.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace scrivla {

class AccountStore;
class PreferencesStore;
class VelmSwitch;

// The look of a command row: its fill, border and opacity. No hover state;
// pressing changes only the fill.
struct MenuActionStyle {
    static constexpr qreal radius = 12;

    static QColor fill(bool primary, bool pressed);
    static QColor border();
    static qreal opacity(bool enabled);
    static void paint(QPainter& painter, const QRectF& rect, bool primary, bool pressed, bool enabled);
};

// One command row: the symbol, the title, and an arrow at the right end. The
// whole rounded row takes clicks.
class MenuActionRow final : public QAbstractButton {
    Q_OBJECT

public:
    MenuActionRow(const QString& symbol, const QString& title, QWidget* parent = nullptr);

    const QString& symbol() const { return m_symbol; }
    bool primary() const { return m_primary; }
    void setPrimary(bool primary);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;

private:
    QString m_symbol;
    bool m_primary = false;
};

class MenuPopover final : public QWidget {
    Q_OBJECT

public:
    // The account store and the preferences are always there; the capture
    // and pre-draft stores may be absent, and then count as idle and empty.
    struct Sources {
        QPointer<MenuBarCoordinator> coordinator;
        AccountStore* ai = nullptr;
        PreferencesStore* preferences = nullptr;
        QPointer<MenuCaptureSource> capture;
        QPointer<MenuPreDraftSource> predrafts;
    };

    // What the status line is computed from.
    struct Status {
        bool paused = false;
        bool signedIn = false;
        AIMode mode = AIMode::cloud;
        bool usageError = false;
        bool captureProcessing = false;
        QString captureProgress{};
        std::optional<QString> captureError{};
        bool captureSaved = false;
        int readyPreDrafts = 0;
        bool preDraftingEnabled = false;
        QString preDraftStatus{};
    };

    static constexpr QSize contentSize{300, 256};

    // `version` is the short version string shown in the footer.
    MenuPopover(Sources sources, QString version, QWidget* parent = nullptr);

    // The status text, first rule that applies; none when the account
    // store's status line is to be shown.
    static std::optional<QString> statusText(const Status& status);
    static QColor statusDotColor(const Status& status);
    // The capture row's tooltip for the capture hot key.
    static QString captureToolTip(const std::optional<KeyboardShortcut>& shortcut);

    Status status() const;

    // Reads every source again.
    void refresh();

    // Rows, hidden while absent from the list.
    MenuActionRow* draftReplyRow() const { return m_draftReply; }
    MenuActionRow* captureRow() const { return m_capture; }
    MenuActionRow* openDraftRow() const { return m_openDraft; }
    MenuActionRow* newEmailRow() const { return m_newEmail; }
    // The rows shown, top to bottom.
    QList<MenuActionRow*> visibleRows() const;
    VelmSwitch* autoDraftSwitch() const { return m_autoDraft; }
    QWidget* autoDraftRow() const { return m_autoDraftRow; }
    QWidget* statusRow() const { return m_statusRow; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QColor dotColor() const { return m_dotColor; }
    QWidget* spinner() const { return m_spinner; }
    QAbstractButton* detailsButton() const { return m_details; }
    QLabel* versionLabel() const { return m_version; }
    QAbstractButton* settingsButton() const { return m_settings; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void run(const std::function<void()>& command) const;
    QWidget* makeAutoDraftRow();
    QWidget* makeStatusRow();
    QWidget* makeFooter(const QString& version);

    Sources m_sources;
    MenuActionRow* m_draftReply;
    MenuActionRow* m_capture;
    MenuActionRow* m_openDraft;
    MenuActionRow* m_newEmail;
    QWidget* m_autoDraftRow = nullptr;
    VelmSwitch* m_autoDraft = nullptr;
    QWidget* m_statusRow = nullptr;
    QWidget* m_dot = nullptr;
    QLabel* m_statusLabel = nullptr;
    QWidget* m_spinner = nullptr;
    QAbstractButton* m_details = nullptr;
    QLabel* m_version = nullptr;
    QAbstractButton* m_settings = nullptr;
    QColor m_dotColor;
};

} // namespace scrivla
