#include "MailReplySections.h"

#include "MailReplyView.h"
#include "ReplyOptionsView.h"
#include "ReplyPanelTopBar.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace scrivla {

namespace {

ReplyTopBarInputs topBarInputs(const MailReplyView& view)
{
    const MailReplySession& session = view.session();
    const DraftComposerModel& model = view.model();
    return ReplyTopBarInputs{
        .loading = session.loading(),
        .waitingForMail = session.waitingForMail(),
        .sourceSubject = session.source() ? std::optional(session.source()->subject()) : std::nullopt,
        .readError = session.readError().has_value(),
        .accessibilityRequired = session.accessibilityRequired(),
        .isNewMessage = session.isNewMessageDraft(),
        .isDemo = session.isDemo(),
        .isBusy = view.isBusy(),
        .matchingDocuments = model.isMatchingDocuments(),
        .includesDocuments = model.includesDocuments(),
        .documentCount = int(model.contextPlan().sources.size()),
    };
}

void placeTopBar(MailReplyView& view)
{
    auto* topBar = new ReplyPanelTopBar(view.ai(), view.model().clock());
    topBar->setObjectName(QStringLiteral("replyTopBar"));
    view.topBarLayout()->addWidget(topBar, 1);
    MailReplyView* target = &view;
    QObject::connect(topBar, &ReplyPanelTopBar::closeRequested, target, [target] {
        if (target->callbacks().close)
            target->callbacks().close();
    });
    QObject::connect(topBar, &ReplyPanelTopBar::chooseDocumentsRequested, target,
                     [target] { target->setChooseDocuments(true); });
    const auto refresh = [topBar, target] { topBar->setInputs(topBarInputs(*target)); };
    QObject::connect(target, &MailReplyView::changed, topBar, refresh);
    refresh();
}

} // namespace

void placeReplySections(MailReplyView& view)
{
    placeTopBar(view);
    view.controlsLayout()->addWidget(new ReplyOptionsView(view));
}

} // namespace scrivla
