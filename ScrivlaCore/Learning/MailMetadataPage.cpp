/*
 * Words the two ways a counting page can be refused. Both texts point to resuming: with a recount
 * when the folder changed, from the saved position when the page was unusable.
 */
#include "MailMetadataPage.h"

namespace scrivla {

QString userMessage(MailIndexErrorCase code)
{
    switch (code) {
    case MailIndexErrorCase::changed:
        return QStringLiteral("This Sent folder changed while counting. Resume to recount this account safely; other "
                              "account progress is saved.");
    case MailIndexErrorCase::invalidPage:
        return QStringLiteral("Mail returned an incomplete metadata batch. Resume to retry from the saved position.");
    }
    return {};
}

} // namespace scrivla
