#pragma once
// The saved writing knowledge card of the Library page. Locked, it shows only
// how many learned styles exist; "Unlock & view" asks the owner through the
// desktop's authentication and, once granted while the program is active,
// opens a read-only sheet over the settings window. The card owns its lock
// for as long as it stands, and locks again when it is hidden or destroyed,
// when the settings window closes, when the program stops being the active
// application, when the session is switched out or the machine sleeps, on
// "Lock & Close" or Escape, and (through the lock) after five minutes.
// Any other dismissal of the sheet locks too. Main thread only.

#include "Scrivla/UI/GlassAppearance.h"

#include <QDialog>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QScrollArea;

namespace scrivla {

namespace platform {
class ApplicationActivation;
class OwnerAuthentication;
class Workspace;
struct WorkspaceEvent;
} // namespace platform

class AppTypography;
class Clock;
class KnowledgeAccess;
class MailLearningSource;
class PlainSymbolButton;
class PreferencesStore;
class ProgressSpinner;
class UnlockedReplyKnowledgeView;
class VelmButton;

// Whether the program is the active application now.
bool programIsActive();

// How the card's lock reaches the owner and follows the program's activity.
struct KnowledgeLockServices {
    // Asks the owner; the card exists only with one.
    std::shared_ptr<platform::OwnerAuthentication> ownerAuthentication = nullptr;
    // The program becoming or resigning the active application; none: not
    // followed.
    platform::ApplicationActivation* activation = nullptr;
    // Activation of the program, sleep and session switches; none: not
    // followed.
    platform::Workspace* workspace = nullptr;
    // Whether the program is the active application at that moment.
    std::function<bool()> isActive = programIsActive;
};

// The sheet of the unlocked knowledge: 580 × 440, window-modal over the
// settings window. "Lock & Close" is on Escape.
class ReplyKnowledgeSheet final : public QDialog {
    Q_OBJECT

public:
    static constexpr QSize sheetSize{580, 440};
    static inline const QString readOnlyNote = QStringLiteral("Read only · manage learned styles in Writing style.");
    static inline const QString lockNote
        = QStringLiteral("Locks when you leave Scrivla, close this view, or after five minutes.");

    ReplyKnowledgeSheet(UnlockedReplyKnowledgeView* content, AppTypography& typography, QWidget* parent = nullptr);

    VelmButton* lockButton() const { return m_lock; }
    QScrollArea* scrollArea() const { return m_scroll; }
    UnlockedReplyKnowledgeView* content() const { return m_content; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    VelmButton* m_lock;
    QScrollArea* m_scroll;
    UnlockedReplyKnowledgeView* m_content;
};

class ReplyKnowledgeView final : public VelmGlassCard {
    Q_OBJECT

public:
    struct Inputs {
        // None: the program runs without style learning (no styles).
        MailLearningSource* learning = nullptr;
        PreferencesStore& preferences;
        Clock& clock;
        AppTypography& typography;
        KnowledgeLockServices lock;
    };

    // What the card shows of the lock; unlocked, it keeps its locked form
    // under the sheet.
    enum class ShownState { locked, authenticating, returning };

    static constexpr auto reactivationTimeout = std::chrono::seconds(5);

    // The status line under the header; none while locked.
    static std::optional<QString> statusLine(ShownState state);

    explicit ReplyKnowledgeView(Inputs inputs, QWidget* parent = nullptr);
    ~ReplyKnowledgeView() override;

    KnowledgeAccess& access() const { return *m_access; }
    ShownState shownState() const;
    // "<n> learned styles · locked on this Mac", counted now.
    QString subtitle() const;

    // "Unlock & view": brings the settings window and the program forward,
    // reports the activity, then unlocks.
    void unlockKnowledge();
    void lockKnowledge();

    QLabel* subtitleLabel() const { return m_subtitle; }
    VelmButton* unlockButton() const { return m_unlock; }
    ProgressSpinner* spinner() const { return m_spinner; }
    PlainSymbolButton* cancelButton() const { return m_cancel; }
    QLabel* statusLabel() const { return m_status; }
    QLabel* errorLabel() const { return m_error; }
    // While unlocked.
    ReplyKnowledgeSheet* sheet() const { return m_sheet; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void reportActivity();
    void workspaceNotified(const platform::WorkspaceEvent& event);
    void refresh();
    void openSheet();
    void closeSheet();

    MailLearningSource* m_learning;
    PreferencesStore& m_preferences;
    Clock& m_clock;
    AppTypography& m_typography;
    KnowledgeLockServices m_services;
    std::unique_ptr<KnowledgeAccess> m_access;

    QLabel* m_subtitle;
    VelmButton* m_unlock;
    ProgressSpinner* m_spinner;
    PlainSymbolButton* m_cancel;
    QLabel* m_status;
    QLabel* m_error;
    QPointer<ReplyKnowledgeSheet> m_sheet;
};

} // namespace scrivla
