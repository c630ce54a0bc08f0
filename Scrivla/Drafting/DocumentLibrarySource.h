#pragma once
// What a drafting model reads of the document library: the saved documents
// (expired ones already dropped), whether the library is loading or changing
// them, and the retention policy in force. The library store implements it;
// a model given none works as with an empty library.

#include "ScrivlaCore/Library/LibraryRetentionPolicy.h"
#include "ScrivlaCore/Library/ReferenceDocument.h"

#include <QList>
#include <QObject>

namespace scrivla {

class DocumentLibrarySource : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual QList<ReferenceDocument> documents() const = 0;
    virtual bool isBusy() const = 0;
    virtual LibraryRetentionPolicy retention() const = 0;

Q_SIGNALS:
    // Any of the three may have changed.
    void changed();
};

} // namespace scrivla
