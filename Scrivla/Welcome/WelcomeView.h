#pragma once
// The welcome window's content: the brand panel on the left and, on the
// right, the step's header and counter, the step's content in a scroll area
// built anew at every step change, and the bottom bar (the learning notice,
// Back, "Set up later", the primary control, the footnote).
//
// The step is never held here: it is the stored `welcomeStep`, read on every
// change of the preferences and written through the store, so the flow
// resumes where it stood. From step 3 on, while the view is shown, the
// permission state is re-read every 2 seconds of uptime, one refresh at a
// time, restarted at each step change. Return and Enter press the primary
// control when it is enabled. Main thread only.

#include "WelcomeNavigation.h"
#include "WelcomeStepTable.h"

#include "ScrivlaCore/Support/Task.h"

#include <QMessageBox>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace scrivla {

class OnboardingAnimationState;
class WelcomeBottomBar;
class WelcomeBrandPanel;
class WelcomeContinueButton;

class WelcomeView final : public QWidget {
    Q_OBJECT

public:
    static constexpr int brandPanelWidth = 320;
    static constexpr Duration permissionCheckInterval = std::chrono::seconds(2);
    static constexpr int learningSampleGoal = 40;

    // Everything given outlives the view.
    WelcomeView(WelcomeCoordinator& coordinator, OnboardingAnimationState& animation, WelcomeServices services,
                WelcomeStepTable steps = WelcomeStepTable::standard(), QWidget* parent = nullptr);
    ~WelcomeView() override;

    // The stored step, 0 for a value outside 0…6.
    int step() const;
    WelcomeNavigation navigation() const;
    StyleLearningSetup learningSetup() const;
    WelcomePermissions& permissions() const { return *m_permissions; }
    const std::optional<QString>& folderToFix() const { return m_folderToFix; }
    const QUuid& folderRequest() const { return m_folderRequest; }

    // The flow's actions.
    void goBack();
    void advance();
    void setUpLater();
    // The primary control's action: learning on the learning step while it
    // is needed, else `advance`.
    void pressPrimary();
    // Return or Enter: presses the primary control when it is enabled.
    void pressDefaultButton();
    // Marks the plan for the learning step, renews the request and scrolls
    // its row to the top.
    void fixFolder(const QString& planID);

    // The parts, for the window and tests.
    QLabel* stepTitle() const { return m_title; }
    QLabel* counter() const { return m_counter; }
    QScrollArea* stepArea() const { return m_scroll; }
    QWidget* stepContent() const { return m_content; }
    WelcomeBottomBar* bottomBar() const { return m_bar; }
    WelcomeBrandPanel* brandPanel() const { return m_brand; }
    // The consent question of a learning start, while it is open.
    QMessageBox* consentDialog() const { return m_consent; }
    // The permission check runs.
    bool isCheckingPermissions() const { return m_permissionCheck.isRunning(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void buildStep(int step);
    void restartPermissionCheck();
    void storeStep(int step);
    void startLearning();
    void askConsent();
    void advanceWhenScanning();

    WelcomeCoordinator& m_coordinator;
    WelcomeServices m_services;
    WelcomeStepTable m_steps;
    std::unique_ptr<WelcomePermissions> m_permissions;
    std::optional<QString> m_folderToFix;
    QUuid m_folderRequest = QUuid::createUuid();

    WelcomeBrandPanel* m_brand = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_counter = nullptr;
    QVBoxLayout* m_column = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    WelcomeBottomBar* m_bar = nullptr;
    QPointer<QMessageBox> m_consent;
    // The step the area shows; none before the first build.
    std::optional<int> m_builtStep;
    // A learning start waits for the scan to run before moving on.
    bool m_advanceOnScan = false;
    TaskHandle m_permissionCheck;
    CancellationToken m_lifetime;
};

} // namespace scrivla
