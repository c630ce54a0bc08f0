#pragma once
// The settings window's pages: which page a page name shows, and the table
// of the pages the program has, each with the factory that builds it. Names
// are compared by exact text, in the table's fixed order; a name that no
// page in the table claims shows the overview.

#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <map>
#include <memory>

class QWidget;

namespace scrivla {

namespace platform {
class Accessibility;
class ApplicationActivation;
class OwnerAuthentication;
class Scripting;
class Workspace;
} // namespace platform

class AccountStore;
class AppTypography;
class Clock;
class MailLearningSource;
class MenuCaptureSource;
class MenuPreDraftSource;
class PreferencesStore;
class RecentActivityStore;
class FeedbackFormModel;
class SettingsCoordinator;
class SettingsView;
class SetupLearningSource;
class TimeSavingsSource;
class UserDefaults;
class WelcomePermissions;

// The settings window's title, by which other windows find it.
inline const QString settingsWindowTitle = QStringLiteral("Scrivla Settings");

namespace SettingsPageName {
inline const QString setup = QStringLiteral("Setup");
inline const QString account = QStringLiteral("Account");
inline const QString writingStyle = QStringLiteral("Writing style");
inline const QString preDrafts = QStringLiteral("Pre-drafts");
inline const QString library = QStringLiteral("Library");
inline const QString preferences = QStringLiteral("Preferences");
inline const QString privacyPermissions = QStringLiteral("Privacy & Permissions");
inline const QString feedbackContact = QStringLiteral("Feedback & Contact");
} // namespace SettingsPageName

// In the order names are tested; the overview comes last, as the fallback.
enum class SettingsPage { account, writingStyle, preDrafts, library, preferences, privacyPermissions, feedbackContact,
                          overview };

constexpr std::array<SettingsPage, 8> allSettingsPages{
    SettingsPage::account,     SettingsPage::writingStyle,       SettingsPage::preDrafts,
    SettingsPage::library,     SettingsPage::preferences,        SettingsPage::privacyPermissions,
    SettingsPage::feedbackContact, SettingsPage::overview};

// The names that show `page`; none for the overview, which shows for every
// other name ("Setup" among them).
QStringList pageNames(SettingsPage page);
// "Knowledge", "Documents" and "Reply knowledge": old names of the Library.
const QStringList& libraryPageNames();

// What the settings window reads beside the account: the program's stores
// and the host services its pages look at. The program gives them all, a
// test only those its pages read.
struct SettingsSources {
    // The one recent-activity log.
    RecentActivityStore* activity = nullptr;
    // The time-saved ledgers.
    TimeSavingsSource* timeSavings = nullptr;
    // The clock "now" is read from.
    Clock* clock = nullptr;
    // The settings the pages write (the Preferences page's category).
    UserDefaults* defaults = nullptr;
    // The prepared replies waiting for review.
    MenuPreDraftSource* preDrafts = nullptr;
    // The screen capture, whose running step the Library page shows.
    MenuCaptureSource* capture = nullptr;
    // Style learning as the setup checklist reads it.
    SetupLearningSource* learning = nullptr;
    // Style learning as the Writing Style page reads and drives it.
    MailLearningSource* mailLearning = nullptr;
    // The reply settings (the default learning period of new accounts).
    PreferencesStore* preferences = nullptr;
    // Accessibility trust and Mail automation, which the window's permission
    // state reads, and the program coming to the front, which re-reads it.
    platform::Accessibility* accessibility = nullptr;
    platform::Scripting* scripting = nullptr;
    platform::ApplicationActivation* activation = nullptr;
    // Proof that the person at the session is its owner, which unlocks the
    // saved writing knowledge on the Library page.
    std::shared_ptr<platform::OwnerAuthentication> ownerAuthentication = nullptr;
};

// What a page is built from.
struct SettingsPageContext {
    SettingsCoordinator& coordinator;
    AccountStore& ai;
    AppTypography& typography;
    SettingsSources sources = {};
    // The window showing the page and the workspace it runs in; none in
    // tests of a page alone.
    SettingsView* view = nullptr;
    platform::Workspace* workspace = nullptr;
    // The window's permission state; none without the services it reads.
    WelcomePermissions* permissions = nullptr;
    // The settings view's feedback form, kept across page switches.
    FeedbackFormModel* feedback = nullptr;
};

// Builds a new page; the caller owns it.
using SettingsPageFactory = std::function<QWidget*(const SettingsPageContext&)>;

class SettingsPageTable {
public:
    // The pages of the program.
    static SettingsPageTable standard();

    // Adds `page`, replacing an earlier factory of it.
    void add(SettingsPage page, SettingsPageFactory factory);
    bool contains(SettingsPage page) const { return m_factories.contains(page); }

    // The first page in order that is in the table and is named exactly
    // `name`; otherwise the overview.
    SettingsPage pageFor(const QString& name) const;
    // The page for `name`, built anew; null when that is the overview and
    // the table has none.
    QWidget* build(const QString& name, const SettingsPageContext& context) const;

private:
    std::map<SettingsPage, SettingsPageFactory> m_factories;
};

} // namespace scrivla
