/*
 * Keeps an in-memory list of documents in step with a repository, through coroutines that load,
 * save, capture and import. A write starts from documents(), the unexpired part of the list,
 * changes that local copy, hands it to the repository and publishes it with setStoredDocuments()
 * only once the save succeeded, so a failed write leaves the shown list as it was. m_isBusy is
 * raised before the first wait and lowered at the end; with m_canSave it keeps the user's commands
 * from overlapping. After a load or save returns, the coroutine makes sure that the store still
 * exists before it touches a field.
 */
#include "DocumentLibraryStore.h"

#include "Scrivla/Drafting/DocumentFileChooser.h"
#include "Scrivla/Library/LibraryRetentionStore.h"
#include "ScrivlaCore/Library/CapturedReference.h"
#include "ScrivlaCore/Library/DocumentError.h"
#include "ScrivlaCore/Library/LearningProtection.h"
#include "ScrivlaCore/Support/AppPaths.h"
#include "ScrivlaCore/Support/Crypto.h"
#include "ScrivlaCore/Support/MainThread.h"
#include "ScrivlaCore/Support/UserDefaults.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace scrivla {

namespace {

// The key cannot be had: the library cannot be read or written.
bool isLockedError(const DocumentError& error)
{
    return error.code() == DocumentErrorCase::libraryLocked || error.code() == DocumentErrorCase::noSecretStore;
}

// The position of the first item with `id`, if any.
std::optional<qsizetype> indexOf(const QList<ReferenceDocument>& documents, const QUuid& id)
{
    const auto found = std::ranges::find(documents, id, &ReferenceDocument::id);
    if (found == documents.end())
        return std::nullopt;
    // A position instead of an iterator: the search runs on a const list, while save() writes
    // through its own mutable one.
    return found - documents.begin();
}

QSet<QUuid> idsOf(const QList<ReferenceDocument>& documents)
{
    QSet<QUuid> ids;
    ids.reserve(documents.size());
    for (const ReferenceDocument& document : documents)
        ids.insert(document.id);
    return ids;
}

} // namespace

QString DocumentLibraryStore::standardDirectory()
{
    return AppPaths::applicationSupport() + QStringLiteral("/Documents");
}

QFileDialog* DocumentLibraryStore::chooseFiles(const QString& title, QWidget* parent)
{
    return DocumentFileChooser::dialog(title, QFileDialog::ExistingFile, parent);
}

QString DocumentLibraryStore::duplicateNotice(const QString& name)
{
    return QStringLiteral("This text is already saved as ") + name + QStringLiteral(". No duplicate was added.");
}

DocumentLibraryStore::DocumentLibraryStore(Environment environment, QObject* parent)
    : DocumentLibrarySource(parent), m_retention(environment.retention), m_clock(environment.clock),
      m_keys(environment.keys), m_secretStores(environment.keys)
{
    assertMainThread();
    if (environment.readers)
        m_importer = std::make_unique<DocumentImporter>(m_clock, *environment.readers);
    // The lambda below outlives this constructor, so it captures the UserDefaults object through
    // this reference; a capture of `environment`, a by-value parameter, would dangle after the
    // return.
    UserDefaults& defaults = environment.defaults;
    m_repository = std::make_unique<DocumentLibraryRepository>(
        environment.directory, environment.keys, [&defaults] { return LibraryRetentionPolicy::stored(defaults); },
        m_clock);
    // The dialog does not block: this function returns at once, and `answer` is called later, when
    // the dialog finishes.
    m_chooseFile = [](const QString& title, std::function<void(std::optional<QUrl>)> answer) {
        QFileDialog* dialog = chooseFiles(title);
        // Nobody keeps the pointer and the dialog has no parent, so without this each import would
        // leave a dialog behind.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, answer](int result) {
            const QList<QUrl> chosen = dialog->selectedUrls();
            // An accepted dialog without a selection counts as cancelled; first() on an empty list
            // would be invalid.
            if (result == QDialog::Accepted && !chosen.isEmpty())
                answer(chosen.first());
            else
                answer(std::nullopt);
        });
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    };

    // A new period may expire items at once; the value current now does not
    // count as a change.
    connect(&m_retention, &LibraryRetentionStore::changed, this, &DocumentLibrarySource::changed);
    // Queued, so the removal runs after the retention store has finished telling its listeners,
    // not in the middle of the signal. The connection is kept because stopCleanup() has to cut
    // this one alone.
    m_retentionSubscription = connect(&m_retention, &LibraryRetentionStore::changed, this, [this] {
        QMetaObject::invokeMethod(this, &DocumentLibraryStore::removeExpiredDocuments, Qt::QueuedConnection);
    });
    m_secretStores.follow(this, [this] { loadAgainWithKey(); }, [this] { loadAgainWithSecretStore(); });
    // The clean-up may start before the load: m_isBusy begins as true and m_canSave as false, so
    // an early pass cannot write the still empty list over the file.
    startCleanup();
    reload(false);
}

DocumentLibraryStore::~DocumentLibraryStore()
{
    // The body runs before any field is destroyed, so a coroutine that resumes from here on finds
    // its owner gone while deciding whether to go on.
    m_lifetime.cancel();
}

QList<ReferenceDocument> DocumentLibraryStore::documents() const
{
    const LibraryRetentionPolicy& policy = m_retention.policy();
    // Read once, so that the check and the filter below judge by the same instant; an item cannot
    // expire between the two.
    const QDateTime now = m_clock.now();
    // Most reads find nothing expired: then the stored list is handed out
    // as it is, without a copy of its items.
    const bool anyExpired = std::ranges::any_of(
        m_storedDocuments, [&](const ReferenceDocument& document) { return policy.isExpired(document.importedAt, now); });
    if (!anyExpired)
        return m_storedDocuments;
    return policy.retaining(m_storedDocuments, now);
}

LibraryRetentionPolicy DocumentLibraryStore::retention() const
{
    return m_retention.policy();
}

// --- Published state -----------------------------------------------------------------------

void DocumentLibraryStore::setStoredDocuments(QList<ReferenceDocument> documents)
{
    // The list must be in place first: updateDuplicates() reads it through documents(), and also
    // emits `changed` for it.
    m_storedDocuments = std::move(documents);
    updateDuplicates();
}

void DocumentLibraryStore::setBusy(bool busy)
{
    m_isBusy = busy;
    Q_EMIT changed();
    // loadAgainWithSecretStore() declines while the store is busy, so a secret store that appeared
    // during the work gets its load here.
    if (!busy)
        m_secretStores.retryWhenFree(this, m_secretStoreMissing, &DocumentLibraryStore::loadAgainWithSecretStore);
}

void DocumentLibraryStore::setError(std::optional<QString> error)
{
    // Passing no error clears the message and still emits, which reload() and persist() use to
    // announce the busy flag they have just set.
    m_error = std::move(error);
    Q_EMIT changed();
}

void DocumentLibraryStore::noteWriteRefusal(const DocumentError& error)
{
    // Without its key the library can no longer be written: locked until a
    // load succeeds.
    if (isLockedError(error)) {
        // Emits nothing itself; callers follow with setError() or setBusy(), which publish these
        // flags. Other refusals, such as a failed disk write, leave the library writable.
        m_isLocked = true;
        m_secretStoreMissing = error.code() == DocumentErrorCase::noSecretStore;
        m_canSave = false;
    }
}

void DocumentLibraryStore::runOnChange()
{
    // Calling an empty std::function would throw std::bad_function_call.
    if (onChange)
        onChange();
}

QByteArray DocumentLibraryStore::identityDigest(const ReferenceDocument& document) const
{
    // The cache holds its own QString, which shares the text's buffer and keeps it alive. An equal
    // pointer and size therefore mean the same text, never a freed buffer used again for another
    // one.
    const auto cached = m_identities.constFind(document.id);
    // The same text buffer (the usual case: a list saved again) or the
    // same units need no new normalisation.
    if (cached != m_identities.cend()
        && ((cached->text.constData() == document.text.constData() && cached->text.size() == document.text.size())
            || cached->text == document.text))
        return cached->digest;
    const QString identity = document.contentIdentity();
    // The bytes are borrowed from `identity` without a copy, so it must outlive the hashing. A
    // QChar takes two bytes: 5 units give 10 bytes.
    const QByteArray digest = crypto::sha256(
        QByteArray::fromRawData(reinterpret_cast<const char*>(identity.constData()), identity.size() * 2));
    m_identities.insert(document.id, Identity{document.text, digest});
    return digest;
}

void DocumentLibraryStore::updateDuplicates()
{
    // Expired items are left out, so an item whose only twin has expired is not marked. Two passes
    // are needed, since the first of a pair is known as a duplicate only after the second is
    // counted: texts A, B, A give counts 2 and 1, and the first and third ids are marked.
    const QList<ReferenceDocument> visible = documents();
    QHash<QByteArray, int> counts;
    QList<QByteArray> digests;
    digests.reserve(visible.size());
    for (const ReferenceDocument& document : visible) {
        digests.append(identityDigest(document));
        ++counts[digests.last()];
    }
    QSet<QUuid> duplicates;
    for (qsizetype index = 0; index < visible.size(); ++index)
        if (counts.value(digests[index]) > 1)
            duplicates.insert(visible[index].id);
    m_duplicateDocumentIDs = std::move(duplicates);

    // Only the stored items keep their identities.
    const QSet<QUuid> stored = idsOf(m_storedDocuments);
    // This also drops digests made for items that were never stored, such as an import that
    // matched an existing text; without it the cache would grow with each of them.
    m_identities.removeIf([&stored](const QHash<QUuid, Identity>::iterator& entry) {
        return !stored.contains(entry.key());
    });
    Q_EMIT changed();
}

bool DocumentLibraryStore::writeMayCreateKey() const
{
    // A library without a file may have no key yet either; the user's own
    // write may then let the keychain ask to store one (a locked collection
    // asks to be unlocked).
    return !QFileInfo::exists(m_repository->filePath());
}

// --- Loading -------------------------------------------------------------------------------

void DocumentLibraryStore::reload(bool allowInteraction)
{
    assertMainThread();
    const QUuid id = QUuid::createUuid();
    // Set before the tasks start: runLoad() and runWatchdog() compare their own id with it, so a
    // newer reload makes the older ones drop out.
    m_loadID = id;
    m_isBusy = true;
    setError(std::nullopt);
    m_tasks.run([this, id, allowInteraction](CancellationToken token) { return runLoad(id, allowInteraction, token); });
    // With interaction a prompt may stay open for as long as the user needs, so no time limit runs
    // then.
    if (!allowInteraction)
        m_tasks.run([this, id](CancellationToken token) { return runWatchdog(id, token); });
}

void DocumentLibraryStore::loadAgainWithKey()
{
    assertMainThread();
    // A load still running when the key came retries itself (`runLoad`).
    if (m_isLocked && !m_isBusy)
        reload(false);
}

void DocumentLibraryStore::loadAgainWithSecretStore()
{
    assertMainThread();
    // The last check keeps a load that failed for want of a secret store from being repeated
    // before one has come.
    if (m_secretStoreMissing && !m_isBusy && m_secretStores.appearedSinceLoad())
        reload(false);
}

QCoro::Task<void> DocumentLibraryStore::runLoad(QUuid id, bool allowInteraction, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    // Read before the load, so that a failure can tell a key that arrived meanwhile from one that
    // was there all along.
    const bool keyHeld = m_keys.holdsKey();
    m_secretStores.loadBegins();
    std::optional<QList<ReferenceDocument>> loaded;
    std::optional<QString> failure;
    bool locked = false;
    bool noSecretStore = false;
    try {
        auto load = m_repository->load(allowInteraction, std::nullopt, alive);
        loaded = co_await std::move(load);
    } catch (const CancellationError&) {
        // Overtaken by a save: nothing to report.
    } catch (const DocumentError& error) {
        failure = error.message();
        locked = isLockedError(error);
        noSecretStore = error.code() == DocumentErrorCase::noSecretStore;
    } catch (const Error& error) {
        failure = error.message();
    }
    // The owner is checked first, because m_loadID is itself a field of the store.
    if (alive.ownerGone() || m_loadID != id)
        co_return;
    if (loaded) {
        setStoredDocuments(std::move(*loaded));
        m_canSave = true;
        m_isLocked = false;
        m_secretStoreMissing = false;
        // The library is usable: a message that it waits would be wrong.
        if (m_error == watchdogMessage)
            m_error.reset();
        // setStoredDocuments() announced the list while the flags still had their old values; this
        // second signal publishes m_canSave and the cleared lock.
        Q_EMIT changed();
        runOnChange();
    } else if ((locked && !keyHeld && m_keys.holdsKey())
               || (noSecretStore && m_secretStores.appearedSinceLoad())) {
        // The key, or a secret store, came while this load waited: once
        // more, quietly.
        reload(false);
        // reload() has set a new m_loadID and keeps the store busy; going on to setBusy(false)
        // would free it under the new load. The retry does not circle on the key: the next run
        // starts with keyHeld true, so another locked failure is reported.
        co_return;
    } else if (failure) {
        // The list stays as it was. Without m_canSave the user's commands cannot write it back
        // over a file that could not be read.
        m_canSave = false;
        m_isLocked = locked;
        m_secretStoreMissing = noSecretStore;
        setError(failure);
    }
    // Listeners of `changed` and onChange have run since the last check, and one of them may have
    // started another load or destroyed the store.
    if (alive.ownerGone() || m_loadID != id)
        co_return;
    setBusy(false);
}

QCoro::Task<void> DocumentLibraryStore::sleepUntil(std::chrono::nanoseconds deadline, const CancellationToken& token)
{
    // A wait may end early, so the rest is worked out anew each round: with 5 s to go and a wait
    // that ends after 3 s, the next one lasts 2 s. Cancellation leaves the loop as an exception.
    while (m_clock.continuousTime() < deadline) {
        auto wait = sleepForContinuous(m_clock, deadline - m_clock.continuousTime(), token);
        co_await std::move(wait);
    }
}

QCoro::Task<void> DocumentLibraryStore::runWatchdog(QUuid id, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    try {
        auto wait = sleepUntil(m_clock.continuousTime() + watchdogDelay, alive);
        co_await std::move(wait);
    } catch (const CancellationError&) {
        // An interrupted wait ends the same way, unless the store is gone.
    }
    if (alive.ownerGone())
        co_return;
    // A newer load has changed m_loadID and finished work has lowered m_isBusy; in both cases this
    // wait has nothing to report.
    if (m_loadID != id || !m_isBusy)
        co_return;
    // The load is not cancelled and m_loadID stays, so a late success is still published and takes
    // the message away. Lowering the busy flag lets importDocument() get as far as reload(true),
    // which may ask the user.
    m_isBusy = false;
    m_isLocked = true;
    m_secretStoreMissing = false;
    m_canSave = false;
    setError(watchdogMessage);
}

// --- Expiry and duplicates ---------------------------------------------------------------

void DocumentLibraryStore::removeExpiredDocuments()
{
    assertMainThread();
    const QList<ReferenceDocument> visible = documents();
    // With a, b and c stored and a and c visible, the difference is b.
    const QSet<QUuid> expired = idsOf(m_storedDocuments) - idsOf(visible);
    // The clean-up comes by every minute, so an unchanged set stays silent. A set that shrinks,
    // after a longer period or a finished removal, is announced too.
    if (expired != m_notifiedExpiredIDs) {
        m_notifiedExpiredIDs = expired;
        Q_EMIT changed();
        runOnChange();
    }
    // Tested after onChange, which may have started work of its own. If the write cannot start
    // now, the items stay hidden by documents() and a later pass tries again.
    if (!expired.isEmpty() && !m_isBusy && m_canSave)
        persist(visible);
}

void DocumentLibraryStore::startCleanup()
{
    m_cleanupTask.start([this](CancellationToken token) { return runCleanup(token); });
}

QCoro::Task<void> DocumentLibraryStore::runCleanup(CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    while (!alive.isCancelled()) {
        // The removal comes before the wait, so the first pass is not delayed by a full interval.
        removeExpiredDocuments();
        try {
            auto wait = sleepUntil(m_clock.continuousTime() + cleanupInterval, alive);
            co_await std::move(wait);
        } catch (const CancellationError&) {
            co_return;
        }
    }
}

void DocumentLibraryStore::stopCleanup()
{
    assertMainThread();
    m_cleanupTask.cancel();
    // Only the connection that starts removals is cut; the other one goes on passing the period's
    // changes to `changed`.
    disconnect(m_retentionSubscription);
    // Nor does the key or a secret store coming start a load.
    m_secretStores.close();
}

// --- Writing -------------------------------------------------------------------------------

void DocumentLibraryStore::persist(QList<ReferenceDocument> documents, Completion completion)
{
    assertMainThread();
    // Raised here and not in the coroutine, so that a command arriving right after this call
    // already finds the store busy.
    m_isBusy = true;
    setError(std::nullopt);
    m_tasks.run([this, documents = std::move(documents), completion = std::move(completion)](
                    CancellationToken token) { return runPersist(documents, completion, token); });
}

// The list and the completion are taken by value: they must live in the coroutine's own frame
// across the wait.
QCoro::Task<void> DocumentLibraryStore::runPersist(QList<ReferenceDocument> documents, Completion completion,
                                                   CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    std::optional<QString> failure;
    std::optional<DocumentError> refusal;
    bool saved = false;
    try {
        auto save = m_repository->save(documents, writeMayCreateKey(), std::nullopt, alive);
        co_await std::move(save);
        saved = true;
    } catch (const CancellationError&) {
        // Overtaken by a newer save, or the store is going.
    } catch (const DocumentError& error) {
        failure = error.message();
        refusal = error;
    } catch (const Error& error) {
        failure = error.message();
    }
    if (alive.ownerGone())
        co_return;
    if (saved) {
        setStoredDocuments(std::move(documents));
        runOnChange();
    } else {
        // A cancelled write has neither refusal nor failure: it shows no error and only answers
        // false.
        if (refusal)
            noteWriteRefusal(*refusal);
        if (failure)
            setError(failure);
    }
    // The store is still busy here, so a completion that calls save() at once is refused.
    if (completion)
        completion(saved);
    if (alive.ownerGone())
        co_return;
    setBusy(false);
}

void DocumentLibraryStore::save(const ReferenceDocument& edited, const std::optional<ReferenceDocument>& original,
                                Completion completion)
{
    assertMainThread();
    const auto refuse = [&completion] {
        if (completion)
            completion(false);
    };
    if (m_isBusy || !m_canSave)
        return refuse();
    QList<ReferenceDocument> visible = documents();
    // An item that expired or was removed while it was being edited is no longer found, and the
    // edit is refused instead of bringing it back.
    const std::optional<qsizetype> index = indexOf(visible, edited.id);
    if (!index)
        return refuse();
    // The whole item is compared, so a change to any field that its equality covers refuses the
    // edit. Without `original` the edit replaces whatever is there.
    if (original && visible[*index] != *original) {
        setError(staleEditMessage);
        return refuse();
    }
    visible[*index] = edited;
    persist(std::move(visible), std::move(completion));
}

QCoro::Task<ReferenceDocument> DocumentLibraryStore::saveCapture(ReferenceDocument capture,
                                                                 std::function<bool()> isCurrent,
                                                                 CancellationToken token)
{
    assertMainThread();
    const LinkedToken alive(m_lifetime, token);
    // Checked before m_canSave: during the first load both checks would fail, and busy is the
    // answer that fits.
    if (m_isBusy)
        throw DocumentError(DocumentErrorCase::libraryBusy);
    if (!m_canSave)
        throw DocumentError(m_secretStoreMissing ? DocumentErrorCase::noSecretStore : DocumentErrorCase::libraryLocked);
    capture.validate();

    QList<ReferenceDocument> library = documents();
    const QByteArray identity = identityDigest(capture);
    // Only captures are matched. An imported file with the same text is left alone; both are then
    // kept, and updateDuplicates() marks them.
    const auto earlier = std::ranges::find_if(library, [&](const ReferenceDocument& document) {
        return document.isCapture() && identityDigest(document) == identity;
    });
    ReferenceDocument stored;
    if (earlier != library.end()) {
        // The same text captured again keeps its place and identity and
        // starts a new storage period.
        stored = *earlier;
        // `stored` began as a copy of the earlier item, so its id and the fields not set here
        // survive, while the limits to certain accounts are lifted.
        stored.name = capture.name;
        stored.text = capture.text;
        stored.importedAt = capture.importedAt;
        stored.captureKind = capture.captureKind;
        stored.usedOCR = true;
        stored.originalName.reset();
        stored.allowedAccountIDs.reset();
        stored.sharedAcrossAccounts = true;
        *earlier = stored;
    } else {
        stored = CapturedReference::appWide(capture);
        library.append(stored);
    }

    // A missing callback counts as not current. Up to here only local copies have changed, so
    // ending now leaves the list and the file untouched.
    if (!isCurrent || !isCurrent())
        throw CancellationError();
    alive.token().throwIfCancelled();

    // Nothing has been awaited since the busy check at the top, so no other task could begin a
    // write in between.
    m_isBusy = true;
    m_error.reset();
    m_notice.reset();
    Q_EMIT changed();
    try {
        // Once asked, the run can no longer stop the write.
        auto save = m_repository->save(library, writeMayCreateKey(), std::nullopt, m_lifetime);
        co_await std::move(save);
    } catch (const DocumentError& error) {
        if (!alive.ownerGone()) {
            // m_error is not set: the caller gets the exception and reports it. The flags are
            // settled before the rethrow, so the caller already sees the library locked.
            noteWriteRefusal(error);
            setBusy(false);
        }
        throw;
    } catch (...) {
        if (!alive.ownerGone())
            setBusy(false);
        throw;
    }
    if (alive.ownerGone())
        throw CancellationError();
    setStoredDocuments(std::move(library));
    runOnChange();
    // onChange may have destroyed the store; the result is still returned, since `stored` belongs
    // to the coroutine.
    if (!alive.ownerGone())
        setBusy(false);
    co_return stored;
}

// --- Import --------------------------------------------------------------------------------

void DocumentLibraryStore::importDocument(const QString& accountID, bool replyReferences,
                                          ImportCompletion completion)
{
    assertMainThread();
    if (m_isBusy)
        return;
    // Not loaded, waiting or locked: the Keychain may ask the user now.
    if (!m_canSave)
        return reload(true);
    // Reached only with a loaded library. A call that had to load again ends with that load, and
    // the user gives the command once more to choose a file.
    chooseAndImport(accountID, replyReferences, std::move(completion));
}

void DocumentLibraryStore::chooseAndImport(const QString& accountID, bool replyReferences,
                                           ImportCompletion completion)
{
    const QPointer<DocumentLibraryStore> self(this);
    m_chooseFile(importTitle, [self, accountID, replyReferences,
                               completion = std::move(completion)](std::optional<QUrl> file) {
        if (!file || file->isEmpty())
            return;
        // The answer comes from the event loop: the store may be gone or
        // busy by then.
        if (!self || self->m_isBusy)
            return;
        self->startImport(*file, accountID, replyReferences, completion);
    });
}

void DocumentLibraryStore::startImport(QUrl file, QString accountID, bool replyReferences,
                                       ImportCompletion completion)
{
    m_isBusy = true;
    m_isImporting = true;
    m_error.reset();
    m_notice.reset();
    Q_EMIT changed();
    // Kept in its own handle, unlike the loads and saves in m_tasks, so that cancelImport() can
    // end it alone.
    m_importTask.start([this, file = std::move(file), accountID = std::move(accountID), replyReferences,
                        completion = std::move(completion)](CancellationToken token) {
        return runImport(file, accountID, replyReferences, completion, token);
    });
}

void DocumentLibraryStore::cancelImport()
{
    assertMainThread();
    m_importTask.cancel();
    // Only the importing flag falls at once. m_isBusy stays up until runImport() has ended, so no
    // other command starts beside the import that is winding down.
    m_isImporting = false;
    Q_EMIT changed();
}

QCoro::Task<void> DocumentLibraryStore::runImport(QUrl file, QString accountID, bool replyReferences,
                                                  ImportCompletion completion, CancellationToken token)
{
    const LinkedToken alive(m_lifetime, token);
    std::optional<ReferenceDocument> answer;
    try {
        if (!m_importer)
            throw DocumentError(DocumentErrorCase::unreadable);
        auto extract = m_importer->extract(file, alive);
        ReferenceDocument item = co_await std::move(extract);
        // The reading may finish although the import was cancelled meanwhile; this stops it before
        // a notice or a write.
        alive.token().throwIfCancelled();

        // Taken after the reading, so the search and the write start from the list as it is now,
        // not as it was when the file was chosen.
        QList<ReferenceDocument> visible = documents();
        const QByteArray identity = identityDigest(item);
        // Unlike in saveCapture(), a capture matches too. An expired item does not, so its text
        // can be imported again.
        const auto earlier = std::ranges::find_if(
            visible, [&](const ReferenceDocument& document) { return identityDigest(document) == identity; });
        if (earlier != visible.end()) {
            m_notice = duplicateNotice(earlier->name);
            Q_EMIT changed();
            // A duplicate causes a write only if it still has to be switched on for automatic use;
            // otherwise it is answered as it stands.
            if (replyReferences && earlier->isAvailable(accountID) && earlier->automaticUse != true) {
                earlier->automaticUse = true;
                // Copied now, because the list that `earlier` points into is moved away before the
                // answer is given.
                const ReferenceDocument updated = *earlier;
                auto save = m_repository->save(visible, true, std::nullopt, alive);
                co_await std::move(save);
                if (alive.ownerGone())
                    co_return;
                setStoredDocuments(std::move(visible));
                runOnChange();
                answer = updated;
            } else {
                answer = *earlier;
            }
        } else {
            if (!accountID.isEmpty())
                item.allowedAccountIDs = std::set<QString>{accountID};
            // Asked after the accounts were set, so that the answer already reflects the new
            // limit.
            if (replyReferences && item.isAvailable(accountID))
                item.automaticUse = true;
            visible.append(item);
            m_isImporting = false;
            Q_EMIT changed();
            auto save = m_repository->save(visible, true, std::nullopt, alive);
            co_await std::move(save);
            if (alive.ownerGone())
                co_return;
            setStoredDocuments(std::move(visible));
            runOnChange();
            answer = item;
        }
    } catch (const CancellationError&) {
        // Cancelled by the view: silent.
    } catch (const DocumentError& error) {
        // A locked key ends the import as it ends any other write.
        if (!alive.ownerGone()) {
            noteWriteRefusal(error);
            // Set without a signal; setBusy(false) at the end announces it together with the
            // flags.
            m_error = error.message();
        }
    } catch (const Error& error) {
        if (!alive.ownerGone())
            m_error = error.message();
    }
    if (alive.ownerGone())
        co_return;
    // Cancelled and failed imports leave `answer` empty, so the completion hears nothing of them.
    if (answer && completion)
        completion(*answer);
    if (alive.ownerGone())
        co_return;
    m_isImporting = false;
    setBusy(false);
}

} // namespace scrivla
