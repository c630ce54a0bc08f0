#pragma once
// The AI processing mode: the page that shows which mode generates replies
// and whether Private Mode can run here, with the controls that change it;
// the notice about Private AI; and the small control that shows the mode
// and opens the page in a popover. Only the user's confirmation switches
// from Private Mode back to the cloud. Main thread only.

#include "ScrivlaCore/Model/AIMode.h"
#include "ScrivlaCore/Model/LocalModelReadiness.h"
#include "ScrivlaCore/Model/PrivateModeAvailability.h"
#include "ScrivlaCore/Support/Task.h"

#include <QAbstractButton>
#include <QColor>
#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QBoxLayout;
class QLabel;


namespace scrivla {

class AccountStore;
class Clock;
class CompactPreferenceGroup;
class ProgressSpinner;
class SymbolLabel;
class VelmButton;
class VelmIconBadge;

// The callout shown while Private AI is in development: a warning symbol
// beside its title and text, on a warm tinted card. One element for
// accessibility; no action.
class PrivateAIDevelopmentNotice final : public QWidget {
    Q_OBJECT

public:
    static inline const QString title = QStringLiteral("Private AI · Beta");
    static inline const QString text = QStringLiteral(
        "Apple’s on-device model is still being tuned in Scrivla. Replies are often shorter and less accurate than "
        "Cloud AI. Check every draft carefully before sending.");

    explicit PrivateAIDevelopmentNotice(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class PrivateAISettingsView final : public QWidget {
    Q_OBJECT

public:
    // The status badge of the current-mode card.
    struct Status {
        QString text;
        QColor color;
        bool operator==(const Status&) const = default;
    };
    // The line under Cloud AI about Private Mode.
    struct PrivateModeLine {
        QString symbol;
        QString text;
        bool operator==(const PrivateModeLine&) const = default;
    };
    // `none`: the on-device model can never run here, so nothing is offered.
    enum class MainAction { useCloudAI, usePrivateMode, recheckModel, none };

    static constexpr Duration readinessInterval = std::chrono::seconds(10);
    static inline const QString confirmationTitle = QStringLiteral("Switch to Cloud AI?");
    static inline const QString confirmationMessage = QStringLiteral(
        "Future generations will send the email, your instructions and selected context through Scrivla to its AI "
        "provider. Current drafting sessions will close. Private Mode never switches automatically.");

    // The readiness is read at once when the page comes on screen, then
    // every ten seconds of `clock` while it stays there.
    PrivateAISettingsView(AccountStore& store, Clock& clock, QWidget* parent = nullptr);
    ~PrivateAISettingsView() override;

    static Status status(AIMode mode, const PrivateModeAvailability& availability);
    static PrivateModeLine privateModeLine(const PrivateModeAvailability& availability);
    static MainAction mainAction(AIMode mode, const LocalModelReadiness& readiness);

    // Until the first read the model counts as not ready.
    const LocalModelReadiness& modelReadiness() const { return m_readiness; }
    MainAction currentAction() const;
    // Reads the engine's readiness once.
    void recheckModel();

    CompactPreferenceGroup* group() const { return m_group; }
    VelmIconBadge* modeIcon() const { return m_icon; }
    QLabel* modeTitle() const { return m_title; }
    QLabel* modeSubtitle() const { return m_subtitle; }
    QLabel* statusBadge() const { return m_status; }
    // Hidden under Private Mode.
    SymbolLabel* privateModeLineLabel() const { return m_privateModeLine; }
    QLabel* detailLabel() const { return m_detail; }
    PrivateAIDevelopmentNotice* notice() const { return m_notice; }
    VelmButton* useCloudButton() const { return m_useCloud; }
    VelmButton* usePrivateButton() const { return m_usePrivate; }
    VelmButton* recheckButton() const { return m_recheck; }
    ProgressSpinner* spinner() const { return m_spinner; }
    // Shown while the user decides; null otherwise.
    QMessageBox* confirmation() const { return m_confirmation; }
    bool controlsStacked() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void confirmCloud();
    void arrangeControls();

    AccountStore& m_store;
    Clock& m_clock;
    LocalModelReadiness m_readiness = LocalModelReadiness::unavailable(PrivateAIErrorCase::modelNotReady);
    TaskHandle m_readinessTask;
    CompactPreferenceGroup* m_group;
    VelmIconBadge* m_icon;
    QLabel* m_title;
    QLabel* m_subtitle;
    QLabel* m_status;
    PrivateAIDevelopmentNotice* m_notice;
    SymbolLabel* m_privateModeLine;
    QLabel* m_detail;
    QWidget* m_controls;
    QBoxLayout* m_controlsLayout;
    VelmButton* m_useCloud;
    VelmButton* m_usePrivate;
    VelmButton* m_recheck;
    ProgressSpinner* m_spinner;
    QPointer<QMessageBox> m_confirmation;
};

// Shows the mode in force ("Cloud" or "Private · Beta") and opens a new AI
// processing mode page in a popover under it. It changes nothing itself.
class AIModeControl final : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int popoverWidth = 380;
    static constexpr int popoverMargin = 14;

    AIModeControl(AccountStore& store, Clock& clock, QWidget* parent = nullptr);
    ~AIModeControl() override;

    struct Label {
        QString title;
        QString symbol;
        QColor color;
        QString toolTip;
        bool operator==(const Label&) const = default;
    };
    static Label label(AIMode mode);

    // The open popover's page; null while it is closed.
    PrivateAISettingsView* popoverPage() const { return m_page; }
    QWidget* popover() const { return m_popover; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void openPopover();
    void refresh();

    AccountStore& m_store;
    Clock& m_clock;
    QPointer<QWidget> m_popover;
    QPointer<PrivateAISettingsView> m_page;
};

} // namespace scrivla
