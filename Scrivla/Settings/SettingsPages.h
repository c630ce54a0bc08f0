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

class QWidget;

namespace scrivla {

class AccountStore;
class AppTypography;
class FeedbackFormModel;
class SettingsCoordinator;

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

// What a page is built from.
struct SettingsPageContext {
    SettingsCoordinator& coordinator;
    AccountStore& ai;
    AppTypography& typography;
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
