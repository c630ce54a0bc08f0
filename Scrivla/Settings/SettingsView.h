#pragma once
// The settings window's root view: the 200-wide sidebar beside a scrolling
// page area that shows the page the coordinator's page name selects. It never
// keeps a page name of its own: every selection writes the coordinator's.
// Each change of page builds the page anew in a new scroll area (it starts at
// the top) and clears the sidebar's keyboard focus. Inside it everything is
// dark, with the glass chrome, the compact body font and the coral tint.
// Main thread only.

#include "SettingsPages.h"

#include "ScrivlaCore/Support/Task.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace scrivla::platform {
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

class AccountStore;
class AppTypography;
class FeedbackFormModel;
class SettingsCoordinator;
class SettingsPageFrame;
class SettingsSidebar;
class WelcomePermissions;

class SettingsView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize minimumViewSize{700, 520};
    static constexpr int pageMaximumWidth = 780;
    static constexpr int pagePadding = 24;

    // Builds the page of the current name and starts the activity log's
    // once-per-run load, so every page's view of it follows the file.
    SettingsView(SettingsCoordinator& coordinator, AccountStore& ai, platform::Workspace& workspace,
                 AppTypography& typography, SettingsPageTable pages, SettingsSources sources = {},
                 QWidget* parent = nullptr);
    ~SettingsView() override;

    SettingsCoordinator& coordinator() const { return m_coordinator; }
    AccountStore& ai() const { return m_ai; }
    AppTypography& typography() const { return m_typography; }
    const SettingsPageTable& pages() const { return m_pages; }
    const SettingsSources& sources() const { return m_sources; }
    // The window's own permission state, made with it from the sources'
    // Accessibility and scripting; null without them. Each time the program
    // becomes active while the page name is "Setup" it is re-read.
    WelcomePermissions* permissions() const { return m_permissions; }
    // The setup checklist's state as the user left it; none until they open
    // or close it, for as long as the view lives.
    const std::optional<bool>& setupExpanded() const { return m_setupExpanded; }
    void setSetupExpanded(bool expanded) { m_setupExpanded = expanded; }

    // Selects a page by writing the coordinator's page name.
    void select(const QString& pageName);
    // Brings Mail forward when it runs, else starts it when it is installed;
    // nothing otherwise.
    void openMail();

    // The padded height of the "Setup" page's content, each time it changes
    // while that name is current; other pages' heights are dropped.
    using HeightReport = std::function<void(double height)>;
    void setOverviewHeightReport(HeightReport report) { m_heightReport = std::move(report); }

    // The page name of the sidebar row holding keyboard focus. Setting none
    // takes the focus from the row; setting a name gives it to that row.
    const std::optional<QString>& sidebarFocus() const { return m_sidebarFocus; }
    void setSidebarFocus(std::optional<QString> pageName);
    // A row's report that it took or lost keyboard focus.
    void sidebarRowFocusChanged(const QString& pageName, bool focused);

    // What the page area shows now.
    SettingsPage currentPage() const { return m_currentPage; }
    QScrollArea* pageArea() const { return m_scroll; }
    // Null while the overview's slot is empty.
    QWidget* page() const;
    SettingsSidebar* sidebar() const { return m_sidebar; }
    // The feedback form, for the view's whole life.
    FeedbackFormModel& feedback() const { return *m_feedback; }
    // The height of the padded page, as measured last.
    double contentHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void coordinatorChanged();
    void showPage();
    void contentHeightChanged(double height);
    void showFocusRing();

    SettingsCoordinator& m_coordinator;
    AccountStore& m_ai;
    platform::Workspace& m_workspace;
    AppTypography& m_typography;
    SettingsPageTable m_pages;
    SettingsSources m_sources;
    QWidget* m_backdrop;
    SettingsSidebar* m_sidebar;
    FeedbackFormModel* m_feedback;
    QWidget* m_pageSurface;
    QScrollArea* m_scroll = nullptr;
    QPointer<SettingsPageFrame> m_frame;
    QString m_shownSection;
    SettingsPage m_currentPage = SettingsPage::overview;
    std::optional<QString> m_sidebarFocus;
    HeightReport m_heightReport;
    TaskHandle m_openMail;
    WelcomePermissions* m_permissions = nullptr;
    TaskHandle m_activationRefresh;
    std::optional<bool> m_setupExpanded;
};

} // namespace scrivla
