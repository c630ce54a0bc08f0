#pragma once
// What a finished draft carries for the time-saved ledger: its identity (each
// counted once), the account it was generated under, the words of the
// instructions typed for it and how long the generation took. A pre-draft's
// timing is made when it is copied, with its own identity and no
// instructions or generation time.

#include <QString>
#include <QUuid>

namespace scrivla {

struct DraftUsageTiming {
    QUuid id;
    QString ownerID;
    qint64 instructionWords = 0;
    // Never negative.
    double generationSeconds = 0;

    bool operator==(const DraftUsageTiming&) const = default;
};

} // namespace scrivla
