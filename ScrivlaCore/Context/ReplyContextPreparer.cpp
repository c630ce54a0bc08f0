#include "ReplyContextPreparer.h"

namespace scrivla {

ReplyContextPreparer::Request::Request(QString message, QString directions, QList<ReferenceDocument> documents,
                                       const Clock& clock)
    : message(std::move(message)), directions(std::move(directions)), documents(std::move(documents)), now(clock.now())
{
}

} // namespace scrivla
