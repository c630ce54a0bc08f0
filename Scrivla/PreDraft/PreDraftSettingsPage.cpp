/*
 * Supplies the settings window with a factory that builds the Pre-Drafts page and connects its
 * links to that window.
 */
#include "PreDraftSettingsPage.h"

#include "InboxPreDraftView.h"

#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/Settings/SettingsView.h"

#include <QPointer>

namespace scrivla {

// The returned factory keeps a reference, so the store has to outlive it.
SettingsPageFactory preDraftsPageFactory(InboxPreDraftSource& store)
{
    return [&store](const SettingsPageContext& context) -> QWidget* {
        // The callbacks outlive this call; the guarded pointer makes them do nothing once the
        // window is gone.
        const QPointer<SettingsView> view(context.view);
        InboxPreDraftView::Callbacks callbacks{
            .openAccount = [view] { if (view) view->select(SettingsPageName::account); },
            .openPermissions = [view] { if (view) view->select(SettingsPageName::privacyPermissions); },
            .openMail = [view] { if (view) view->openMail(); },
        };
        Clock* clock = context.sources.clock;
        // The page needs a clock; without one, none is made.
        if (!clock)
            return nullptr;
        return new InboxPreDraftView(store, context.ai, std::move(callbacks),
                                     {.typography = context.typography, .clock = *clock, .workspace = context.workspace});
    };
}

} // namespace scrivla
