#pragma once
// Puts a document library store into the busy or unloaded state, or gives
// it a stored list, at once: for the tests of what its callers do then and
// for the benchmark.

#include "Scrivla/Library/DocumentLibraryStore.h"

namespace scrivla {

struct DocumentLibraryStoreTestAccess {
    static void setBusy(DocumentLibraryStore& store, bool busy) { store.m_isBusy = busy; }
    static void setCanSave(DocumentLibraryStore& store, bool canSave) { store.m_canSave = canSave; }
    // As a finished load or save assigns the list (duplicates included).
    static void setStoredDocuments(DocumentLibraryStore& store, QList<ReferenceDocument> documents)
    {
        store.setStoredDocuments(std::move(documents));
    }
};

} // namespace scrivla
