/*
 * Passes each request from the page on to the store, adding only the checks and the page changes
 * that go with it. Opening a reply is the one exchange in two steps: the store answers through a
 * callback, and an accepted edit lasts until endEditing() is called.
 */
#include "PreDraftPaneActions.h"

#include "InboxPreDraftSource.h"
#include "InboxPreDraftView.h"

#include "Scrivla/Account/AccountSource.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QPointer>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

QColor statusColor(PreDraftActivity activity)
{
    switch (activity) {
    case PreDraftActivity::attention:
        return VelmTheme::coral();
    case PreDraftActivity::idle:
        return VelmTheme::lavender();
    case PreDraftActivity::watching:
    case PreDraftActivity::working:
        return VelmTheme::teal();
    }
    // Reached only by a value outside the enumerators.
    return VelmTheme::teal();
}

void PreDraftPaneActions::enablePreDrafts()
{
    m_pane.store().enable();
}

void PreDraftPaneActions::unlockSettings()
{
    refreshAccounts();
}

void PreDraftPaneActions::refreshAccounts()
{
    if (!m_pane.ai().isSignedIn())
        return;
    m_pane.store().connectMail();
}

void PreDraftPaneActions::retry()
{
    m_pane.store().checkNow();
}

void PreDraftPaneActions::applyAccountOptions(const InboxAccount& account, const PreDraftAccountOptions& options)
{
    // The store is given the options before the pane drops its own, so the references stay valid
    // even if they point into the pane's state.
    m_pane.store().setAccountOptions(options, account.id, true);
    m_pane.setAccountOptions(std::nullopt);
}

void PreDraftPaneActions::setNotifications(bool on)
{
    m_pane.store().setNotifications(on);
}

void PreDraftPaneActions::saveDefaultSignature()
{
    const QString signature = m_pane.state().defaultSignature;
    m_pane.store().setAutomationOption(
        true, [signature](PreDraftAutomationSettings& settings) { settings.defaultSignature = signature; });
}

void PreDraftPaneActions::clearReplies()
{
    m_pane.store().clearReplies();
}

// The callback may run after the page is gone, so it holds a guarded pointer to the page and its
// own copy of the reply.
void PreDraftPaneActions::openReply(const InboxPreDraft& reply)
{
    const QPointer<InboxPreDraftView> pane(&m_pane);
    InboxPreDraftSource* store = &m_pane.store();
    // The store answers, so it still stands; a page gone meanwhile can show
    // no detail, and editing nothing must not hold pre-drafting back.
    m_pane.store().beginEditing(reply, [pane, reply, store](bool usable) {
        if (!usable)
            return;
        if (pane)
            pane->openDetail(reply);
        else
            store->endEditing();
    });
}

void PreDraftPaneActions::finishEditing()
{
    m_pane.store().endEditing();
}

void PreDraftPaneActions::copyReply(const InboxPreDraft& reply, const QString& text)
{
    // Sends the text passed in, wrapped as a suggestion of its own, rather than one of the reply's
    // prepared suggestions.
    m_pane.store().copyPreparedReply(reply, DraftSuggestion{u"Edited"_s, text});
}

void PreDraftPaneActions::openInMail(const InboxPreDraft& reply)
{
    m_pane.store().openInMail(reply);
}

} // namespace scrivla
