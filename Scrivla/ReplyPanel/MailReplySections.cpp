/*
 * Builds the widgets of the reply panel and adds each to the layout or place that the view or its
 * status column offers for it. The fixed sections are created once per call. The recovery actions
 * come and go: a closure runs on the view's changed(), works out from the status inputs whether a
 * card is wanted, and replaces the widget when the answer differs from the last one.
 */
#include "MailReplySections.h"

#include "MailReplyView.h"
#include "ReplyActionsView.h"
#include "ReplyOptionsView.h"
#include "ReplyPanelTopBar.h"
#include "ReplyStatusColumn.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

namespace scrivla {

namespace {

// The recovery card's actions take their flags when the card is built: a new
// card (a new message or new flags) gets new actions.
void placeRecoveryActions(MailReplyView& view, ReplyStatusColumn& column)
{
    QPointer<MailReplyView> target(&view);
    QPointer<ReplyStatusColumn> card(&column);
    // The connection stores its own copy of the closure, so the state sits behind shared pointers:
    // the direct call at the end and later signals then see the same card, and the first signal
    // does not add a second one.
    auto current = std::make_shared<QPointer<ReplyInsertionRecoveryActions>>();
    auto shown = std::make_shared<std::optional<std::pair<QString, InsertionRecoveryFlags>>>();
    const auto refresh = [target, card, current, shown] {
        if (!target || !card)
            return;
        const ReplyStatusInputs inputs = replyStatusInputs(*target);
        std::optional<std::pair<QString, InsertionRecoveryFlags>> wanted;
        if (replyStatusSections(inputs).insertionResult == InsertionResultSection::recoveryCard)
            wanted = std::pair(inputs.insertionNotice.value_or(QString()), inputs.recoveryFlags);
        // An equal notice with equal flags keeps the present widget, so a signal about something
        // else does not rebuild it.
        if (wanted == *shown)
            return;
        *shown = wanted;
        if (*current)
            delete current->data();
        if (wanted) {
            *current = new ReplyInsertionRecoveryActions(*target, wanted->first, wanted->second.mayAlreadyBeInMail,
                                                         wanted->second.hasCheckReport);
            card->recoveryPlace()->addWidget(current->data());
        }
    };
    QObject::connect(&view, &MailReplyView::changed, &column, refresh);
    refresh();
}

} // namespace

void placeReplySections(MailReplyView& view, AccountStore& account)
{
    view.topBarLayout()->addWidget(makeReplyTopBar(view, account, view.model().clock()), 1);

    ReplyStatusColumn* column = makeReplyStatusColumn(view);
    view.statusLayout()->addWidget(column);
    column->readErrorPlace()->addWidget(new ReplyReadErrorNotice(view));
    column->promptPlace()->addWidget(new ReplyInstructionPrompt(view));
    column->reviewPlace()->addWidget(new ReplyReviewBlock(view));
    placeRecoveryActions(view, *column);

    view.controlsLayout()->addWidget(new ReplyOptionsView(view));
    view.controlsLayout()->addWidget(new ReplyAccountNotice(view));
}

} // namespace scrivla
