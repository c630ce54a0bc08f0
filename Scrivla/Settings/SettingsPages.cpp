/*
 * Decides which settings page a name leads to and builds that page. pageNames() gives the names
 * each page answers to, standard() fills the table with one factory per page, and build() resolves
 * a name through pageFor() before it calls the factory found. The factories take what they need
 * from the SettingsPageContext, and some return null when a store or model they depend on is
 * absent. Callers of build() therefore have to handle a null page.
 */
#include "SettingsPages.h"

#include "OverviewPage.h"
#include "FeedbackContactView.h"
#include "PreferencesWorkspaceView.h"
#include "PrivacyPermissionsView.h"
#include "SettingsCoordinator.h"

#include "Scrivla/Account/AccountSettingsView.h"
#include "Scrivla/Learning/MailLearningView.h"
#include "Scrivla/Learning/MailLearningSource.h"
#include "Scrivla/Library/KnowledgeWorkspaceView.h"

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

QStringList pageNames(SettingsPage page)
{
    switch (page) {
    case SettingsPage::account:
        return {SettingsPageName::account};
    case SettingsPage::writingStyle:
        return {SettingsPageName::writingStyle};
    case SettingsPage::preDrafts:
        return {SettingsPageName::preDrafts};
    case SettingsPage::library:
        // The Library answers to four names: its current one and the three old ones, so a saved
        // old name still opens it.
        return QStringList{SettingsPageName::library} + libraryPageNames();
    case SettingsPage::preferences:
        return {SettingsPageName::preferences};
    case SettingsPage::privacyPermissions:
        return {SettingsPageName::privacyPermissions};
    case SettingsPage::feedbackContact:
        return {SettingsPageName::feedbackContact};
    case SettingsPage::overview:
        // The empty list means that no name matches the overview directly; pageFor() reaches it by
        // falling through its loop.
        return {};
    }
    return {};
}

const QStringList& libraryPageNames()
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid.
    static const QStringList names{u"Knowledge"_s, u"Documents"_s, u"Reply knowledge"_s};
    return names;
}

SettingsPageTable SettingsPageTable::standard()
{
    SettingsPageTable table;
    table.add(SettingsPage::account,
              [](const SettingsPageContext& context) { return new AccountSettingsView(context.ai, context.typography); });
    table.add(SettingsPage::overview, [](const SettingsPageContext& context) { return new OverviewPage(context); });
    table.add(SettingsPage::preferences, [](const SettingsPageContext& context) {
        return new PreferencesWorkspaceView(context.coordinator, context.ai, context.typography);
    });
    table.add(SettingsPage::privacyPermissions, [](const SettingsPageContext& context) {
        return new PrivacyPermissionsView(context.coordinator, context.typography, context.permissions);
    });
    // The return type is spelled out because the two returns, nullptr and a FeedbackContactView
    // pointer, would otherwise deduce different types and not compile.
    table.add(SettingsPage::feedbackContact, [](const SettingsPageContext& context) -> QWidget* {
        if (!context.feedback)
            return nullptr;
        return new FeedbackContactView(*context.feedback, context.ai, context.typography);
    });
    table.add(SettingsPage::library, [](const SettingsPageContext& context) -> QWidget* {
        const SettingsPageSources stores = context.coordinator.pageSources();
        // Both stores are dereferenced below, so both must be present. The capture and mail
        // learning pointers are handed on unchecked and may be null.
        if (!stores.library || !stores.retention)
            return nullptr;
        return new KnowledgeWorkspaceView({.documents = *stores.library,
                                           .retention = *stores.retention,
                                           .clock = context.coordinator.clock(),
                                           .typography = context.typography,
                                           .learning = context.sources.mailLearning,
                                           .preferences = context.sources.preferences,
                                           .knowledgeLock = {.ownerAuthentication = context.sources.ownerAuthentication,
                                                             .activation = context.sources.activation,
                                                             .workspace = context.workspace},
                                           .capture = context.sources.capture});
    });
    table.add(SettingsPage::writingStyle, [](const SettingsPageContext& context) -> QWidget* {
        const SettingsSources& sources = context.sources;
        // The constructor takes these three by reference, so each must exist before it is
        // dereferenced.
        if (!sources.mailLearning || !sources.preferences || !sources.clock)
            return nullptr;
        return new MailLearningView(*sources.mailLearning, context.ai, *sources.preferences, *sources.clock,
                                    context.typography);
    });
    return table;
}

void SettingsPageTable::add(SettingsPage page, SettingsPageFactory factory)
{
    // Assigning through operator[] replaces an existing factory, where insert() would keep the old
    // one.
    m_factories[page] = std::move(factory);
}

SettingsPage SettingsPageTable::pageFor(const QString& name) const
{
    // A page counts only if the table has it. For "Documents" the earlier pages do not match, and
    // the library does through its old names; "documents" in lower case matches none and gives the
    // overview.
    for (const SettingsPage page : allSettingsPages)
        if (contains(page) && pageNames(page).contains(name, Qt::CaseSensitive))
            return page;
    return SettingsPage::overview;
}

QWidget* SettingsPageTable::build(const QString& name, const SettingsPageContext& context) const
{
    // pageFor() returns either a page in the table or the overview, so the lookup can fail only
    // for an overview that was not added. A null result can also come from the factory itself.
    const auto factory = m_factories.find(pageFor(name));
    return factory == m_factories.end() ? nullptr : factory->second(context);
}

} // namespace scrivla
