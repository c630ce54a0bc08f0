#pragma once
// The top of the signed-in Pre-Drafts page: the header card (icon tile,
// "Automatic Pre-Drafts" with the state badge, the status line, the
// description, the spinner and the enable switch), the status lines below
// it (accounts, today's usage, the last and next inbox check), and the
// error card with its Mail access buttons. Each re-reads the store on
// `refresh()`. Main thread only.

#include <QColor>
#include <QWidget>

class QLabel;

namespace scrivla {

class InboxPreDraftView;
class ProgressSpinner;
class SymbolLabel;
class VelmButton;
class VelmGlassCard;
class VelmSwitch;

// The capsule with a dot and the state's word, in the state's colour.
class PreDraftStateBadge final : public QWidget {
    Q_OBJECT

public:
    explicit PreDraftStateBadge(QWidget* parent = nullptr);

    const QString& text() const { return m_text; }
    const QColor& color() const { return m_color; }
    void set(const QString& text, const QColor& color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

class PreDraftHeaderCard final : public QWidget {
    Q_OBJECT

public:
    explicit PreDraftHeaderCard(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    VelmGlassCard* card() const { return m_card; }
    PreDraftStateBadge* badge() const { return m_badge; }
    // Hidden while it would repeat the badge's word.
    QLabel* statusLabel() const { return m_status; }
    QLabel* descriptionLabel() const { return m_description; }
    ProgressSpinner* spinner() const { return m_spinner; }
    VelmSwitch* enableSwitch() const { return m_switch; }
    // "Unlock settings & choose inboxes", while no state is loaded.
    VelmButton* unlockButton() const { return m_unlock; }

private:
    InboxPreDraftView& m_pane;
    VelmGlassCard* m_card;
    PreDraftStateBadge* m_badge;
    QLabel* m_status;
    QLabel* m_description;
    VelmButton* m_unlock;
    ProgressSpinner* m_spinner;
    VelmSwitch* m_switch;
};

class PreDraftStatusLines final : public QWidget {
    Q_OBJECT

public:
    explicit PreDraftStatusLines(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    SymbolLabel* accountsLabel() const { return m_accounts; }
    // Its tooltip gives today's attempts.
    SymbolLabel* usageLabel() const { return m_usage; }
    QLabel* connectionLabel() const { return m_connection; }
    QColor dotColor() const { return m_dotColor; }

private:
    InboxPreDraftView& m_pane;
    SymbolLabel* m_accounts;
    SymbolLabel* m_usage;
    QWidget* m_dot;
    QColor m_dotColor;
    QLabel* m_connection;
};

class PreDraftErrorCard final : public QWidget {
    Q_OBJECT

public:
    explicit PreDraftErrorCard(InboxPreDraftView& pane, QWidget* parent = nullptr);

    void refresh();

    QLabel* messageLabel() const { return m_message; }
    VelmButton* retryButton() const { return m_retry; }
    // Only for "Permission needed".
    VelmButton* mailAccessButton() const { return m_mailAccess; }
    // Only for "Mail unavailable" and "Mail is closed".
    VelmButton* openMailButton() const { return m_openMail; }

private:
    InboxPreDraftView& m_pane;
    QLabel* m_message;
    VelmButton* m_retry;
    VelmButton* m_mailAccess;
    VelmButton* m_openMail;
};

} // namespace scrivla
