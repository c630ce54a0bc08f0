#include "MailReplySections.h"

#include "MailReplyView.h"
#include "ReplyOptionsView.h"

#include <QVBoxLayout>

namespace scrivla {

void placeReplySections(MailReplyView& view)
{
    view.controlsLayout()->addWidget(new ReplyOptionsView(view));
}

} // namespace scrivla
