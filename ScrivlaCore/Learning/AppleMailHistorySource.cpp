/*
 * Reads Mail through AppleScripts and turns the descriptors that come back into typed values. A
 * public operation packs its arguments by value into a job and hands it to `onWorker`. There
 * `runScript` sends the script and maps failures to `MailHistoryError`, and one of the `read…`
 * functions decodes the answer and decides what a misshapen one means: a skipped row, an empty
 * result or an exception. `messageIDs` differs in sending several scripts from within one job.
 */
#include "AppleMailHistorySource.h"

#include "MailHistoryError.h"
#include "MailIndexCheckpoint.h"

#include "ScrivlaCore/Support/LocalizedOrder.h"
#include "ScrivlaCore/Support/Text.h"

#include <QCoroFuture>

#include <algorithm>
#include <set>

namespace scrivla {

using platform::AppleEventDescriptor;
using platform::Script;
using platform::ScriptError;
using platform::ScriptResult;
using platform::Scripting;

namespace {

constexpr qsizetype maximumRecipients = 30;
constexpr qsizetype maximumRecipientBytes = 255;

// Never returning lets a caller go on as if the bad case were gone: the `syntaxError` case of
// `runScript` needs no `break`.
[[noreturn]] void invalid() { throw MailHistoryError(MailHistoryError::Case::invalidResponse); }

// On the worker: one script. A cancellation before it sends nothing, and
// one while Mail works on it lets the wait go; either way the answer is
// dropped.
AppleEventDescriptor runScript(Scripting& scripting, const Script& script, const CancellationToken& token)
{
    token.throwIfCancelled();
    const ScriptResult result = scripting.run(script, token.stopToken());
    // Asked before the result is looked at, so a wait that was let go surfaces as a cancellation
    // and not as a script error.
    token.throwIfCancelled();
    if (result)
        return *result;
    const std::optional<int> number = result.error().number;
    // An error that carries no number is reported as Mail error 0.
    if (!number)
        throw MailHistoryError::mailError(0);
    switch (*number) {
    case ScriptError::timedOut: throw MailHistoryError(MailHistoryError::Case::timeout);
    case ScriptError::notPermitted: throw MailHistoryError(MailHistoryError::Case::permission);
    // The host could not make a script of the text.
    case ScriptError::syntaxError: invalid();
    default: throw MailHistoryError::mailError(*number);
    }
}

// Lenient by row: one that is not a list of four items, or lacks the account's id or name, is
// passed over and the others still count.
std::vector<MailFolder> readFolders(const AppleEventDescriptor& answer)
{
    std::vector<MailFolder> folders;
    // Descriptor items are numbered from 1, as in AppleScript, hence the `<=` here and in the
    // loops below.
    for (qsizetype index = 1; index <= answer.numberOfItems(); ++index) {
        const AppleEventDescriptor& row = *answer.item(index);
        // The count must be known before items 3 and 4 are dereferenced.
        if (row.type() != AppleEventDescriptor::Type::list || row.numberOfItems() != 4)
            continue;
        std::optional<QString> accountID = row.textItem(1);
        std::optional<QString> accountName = row.textItem(2);
        if (!accountID || !accountName)
            continue;
        folders.push_back(MailFolder{std::move(*accountID), std::move(*accountName), row.item(3)->textList(),
                                     row.item(4)->textList()});
    }
    const text::LocalizedStandardOrder order;
    // Stable, so folders whose titles compare equal stay in the order of the answer.
    std::ranges::stable_sort(folders, [&order](const MailFolder& a, const MailFolder& b) {
        return order(a.title(), b.title());
    });
    return folders;
}

// An answer without an integer reads as 0 and a negative one is refused, so the result is at least
// 0.
int readCount(const AppleEventDescriptor& answer)
{
    const std::optional<qint32> count = answer.int32Value();
    if (count.value_or(0) < 0)
        invalid();
    return count.value_or(0);
}

// Gives the ids in ascending order without repeats: 7, 3, 7 becomes 3, 7.
std::vector<int> readIDs(const AppleEventDescriptor& answer)
{
    if (answer.type() != AppleEventDescriptor::Type::list)
        invalid();
    // Measured on the raw answer, before repeats are dropped and before memory is reserved.
    // Exactly 100,000 items still pass.
    if (std::size_t(answer.numberOfItems()) > AppleMailHistorySource::maximumIDs)
        throw MailHistoryError(MailHistoryError::Case::tooLarge);
    std::vector<int> ids;
    ids.reserve(std::size_t(answer.numberOfItems()));
    for (qsizetype index = 1; index <= answer.numberOfItems(); ++index) {
        const qint32 id = answer.int32Item(index);
        // One id below 1 refuses the whole answer.
        if (id <= 0)
            invalid();
        ids.push_back(id);
    }
    std::ranges::sort(ids);
    // `unique` compares neighbours only, so it needs the sort above. It returns the leftover tail,
    // which `erase` then cuts off.
    const auto [end, last] = std::ranges::unique(ids);
    ids.erase(end, last);
    return ids;
}

// Items 2 to 4 are parallel lists: position n in each of them describes the same message, so their
// lengths must agree before they are zipped into rows.
MailMetadataPage readPage(const AppleEventDescriptor& answer, int limit)
{
    if (answer.numberOfItems() != 4)
        invalid();
    const AppleEventDescriptor& ids = *answer.item(2);
    const AppleEventDescriptor& dates = *answer.item(3);
    const AppleEventDescriptor& deleted = *answer.item(4);
    const qsizetype count = ids.numberOfItems();
    // One row beyond the limit is accepted, 101 for a limit of 100. `messageIDs` passes over the
    // first row of each page that does not start at offset 0.
    if (dates.numberOfItems() != count || deleted.numberOfItems() != count || count > qsizetype(limit) + 1)
        invalid();
    MailMetadataPage page{answer.int32Item(1), {}};
    page.messages.reserve(std::size_t(count));
    for (qsizetype index = 1; index <= count; ++index)
        page.messages.push_back({ids.int32Item(index), dates.dateItem(index), deleted.booleanItem(index)});
    return page;
}

// Keeps the first 30 addresses that are short enough. One that is too long is skipped and does not
// use up a place.
std::vector<QString> recipientsOf(const AppleEventDescriptor& list)
{
    std::vector<QString> recipients;
    for (QString& address : list.textList()) {
        // Measured in UTF-8 bytes, where a character outside ASCII takes more than one: 254 bytes
        // are kept, 255 are not.
        if (address.toUtf8().size() >= maximumRecipientBytes)
            continue;
        recipients.push_back(std::move(address));
        if (qsizetype(recipients.size()) == maximumRecipients)
            break;
    }
    return recipients;
}

// Strict where `readFolders` is lenient: a single bad row refuses the whole batch.
ToneSampleBatch readBatch(const AppleEventDescriptor& answer, int limit, int expectedTotal, const QDateTime& since,
                          const QDateTime& until)
{
    if (answer.numberOfItems() != 3)
        invalid();
    // Compared before the rows are read, so a folder whose total has moved away from the caller's
    // is reported as `changed` and not as a malformed answer.
    if (answer.int32Item(1) != expectedTotal)
        throw MailIndexError(MailIndexErrorCase::changed);
    const qint32 checked = answer.int32Item(2);
    const AppleEventDescriptor& rows = *answer.item(3);
    // At least one message must have been checked, and each row must come from a checked one: with
    // a limit of 12, 12 checked and 5 rows pass, while 5 checked and 6 rows do not.
    if (checked < 1 || checked > limit || rows.numberOfItems() > checked)
        invalid();
    ToneSampleBatch batch{checked, {}};
    for (qsizetype index = 1; index <= rows.numberOfItems(); ++index) {
        const AppleEventDescriptor& row = *rows.item(index);
        if (row.numberOfItems() != 8)
            invalid();
        const qint32 id = row.int32Item(1);
        const std::optional<QDateTime> date = row.dateItem(2);
        std::optional<QString> sender = row.textItem(3);
        std::optional<QString> body = row.textItem(4);
        // The presence tests stand first because the later ones dereference. Both ends of the
        // period are included, and a body of exactly 20,000 UTF-16 units passes.
        if (id < 1 || !date || *date < since || *date > until || !sender || !body
            || body->size() > AppleMailHistorySource::maximumBodyLength)
            invalid();
        // Items 6 and 8 may be missing without the row being refused; they are handed on as they
        // were read.
        batch.samples.push_back(SentMailSample{id, *date, std::move(*sender), std::move(*body),
                                               recipientsOf(*row.item(5)), row.textItem(6), row.booleanItem(7),
                                               row.textItem(8)});
    }
    return batch;
}

// An answer of another shape, or one lacking date, sender or body, means "no such message" here
// and does not throw. The id is the one asked for, since the answer does not repeat it, and the
// fields it does not supply stay empty or false.
std::optional<SentMailSample> readMessage(const AppleEventDescriptor& answer, int id)
{
    if (answer.numberOfItems() != 3)
        return std::nullopt;
    const std::optional<QDateTime> date = answer.dateItem(1);
    std::optional<QString> sender = answer.textItem(2);
    std::optional<QString> body = answer.textItem(3);
    if (!date || !sender || !body)
        return std::nullopt;
    return SentMailSample{id, *date, std::move(*sender), std::move(*body), {}, std::nullopt, false, std::nullopt};
}

} // namespace

AppleMailHistorySource::AppleMailHistorySource(std::shared_ptr<Scripting> scripting)
    : m_scripting(std::move(scripting)), m_worker(QStringLiteral("scrivla.mailHistory"))
{
}

AppleMailHistorySource::~AppleMailHistorySource()
{
    // Runs before any member is destroyed, so jobs still queued find their token cancelled and
    // `runScript` throws before sending anything.
    m_lifetime.cancel();
}

template <typename Job>
auto AppleMailHistorySource::onWorker(CancellationToken token, Job job)
    -> QCoro::Task<std::invoke_result_t<Job&, const CancellationToken&>>
{
    // Lives in the coroutine's frame until the wait below is over, so either token can stop the
    // job for as long as it runs.
    const LinkedToken alive(m_lifetime, token);
    alive.token().throwIfCancelled();
    auto future = m_worker.run([job = std::move(job), alive = alive.token()]() mutable { return job(alive); });
    auto result = co_await future;
    // The job may have finished before the caller cancelled; its result is dropped even then.
    token.throwIfCancelled();
    co_return result;
}

QCoro::Task<std::vector<MailFolder>> AppleMailHistorySource::folders(CancellationToken token)
{
    // The job holds its own share of the scripting host and does not capture `this`. The other
    // operations do the same.
    auto job = onWorker(token, [scripting = m_scripting](const CancellationToken& alive) {
        return readFolders(runScript(*scripting, foldersScript(), alive));
    });
    co_return co_await std::move(job);
}

QCoro::Task<int> AppleMailHistorySource::messageCount(MailFolder folder, CancellationToken token)
{
    auto job = onWorker(token, [scripting = m_scripting, folder = std::move(folder)](const CancellationToken& alive) {
        return readCount(runScript(*scripting, countScript(folder), alive));
    });
    co_return co_await std::move(job);
}

// Asks for the period's ids with one query. `nullopt` means that it timed out, while an empty list
// means that it found nothing; other failures, `tooLarge` among them, are passed on.
QCoro::Task<std::optional<std::vector<int>>>
AppleMailHistorySource::eligibleMessageIDs(MailFolder folder, QDateTime since, QDateTime until,
                                           CancellationToken token)
{
    auto job = onWorker(token, [scripting = m_scripting, folder = std::move(folder), since,
                            until](const CancellationToken& alive) -> std::optional<std::vector<int>> {
        try {
            return readIDs(runScript(*scripting, idsScript(folder, since, until), alive));
        } catch (const MailHistoryError& error) {
            // The one-query list is given up; the caller may page instead.
            if (error.code() == MailHistoryError::Case::timeout)
                return std::nullopt;
            throw;
        }
    });
    co_return co_await std::move(job);
}

QCoro::Task<MailMetadataPage> AppleMailHistorySource::metadata(MailFolder folder, int offset, int limit,
                                                              CancellationToken token)
{
    // `offset` counts from 0, unlike `start` in `toneSamples`, which counts from 1.
    if (offset < 0 || limit < 1 || limit > maximumMetadataLimit)
        invalid(); // nothing is sent
    auto job = onWorker(token, [scripting = m_scripting, folder = std::move(folder), offset,
                                limit](const CancellationToken& alive) {
        return readPage(runScript(*scripting, metadataScript(folder, offset, limit), alive), limit);
    });
    co_return co_await std::move(job);
}

QCoro::Task<ToneSampleBatch> AppleMailHistorySource::toneSamples(MailFolder folder, int start, int limit,
                                                                int expectedTotal, QDateTime since, QDateTime until,
                                                                std::vector<int> excludingIDs,
                                                                CancellationToken token)
{
    // The batch must end inside the folder, so the caller has to shorten the last one: with a
    // total of 50 and a start of 45, a limit of 6 ends at 50 and passes, 7 would end at 51. The
    // sum is taken in 64 bits because it could overflow an `int`.
    if (start < 1 || start > expectedTotal || limit < 1 || limit > maximumToneLimit
        || qint64(start) + limit - 1 > expectedTotal)
        invalid();
    auto job = onWorker(token, [scripting = m_scripting, folder = std::move(folder), start, limit, expectedTotal, since,
                            until, excludingIDs = std::move(excludingIDs)](const CancellationToken& alive) {
        const Script script = toneSamplesScript(folder, start, limit, expectedTotal, since, until, excludingIDs);
        return readBatch(runScript(*scripting, script, alive), limit, expectedTotal, since, until);
    });
    co_return co_await std::move(job);
}

// Counts the folder, then reads it in pages of 100. The whole loop is one job, so no other
// operation of this source comes between two pages, and a cancellation takes effect at the next
// script.
QCoro::Task<std::vector<int>> AppleMailHistorySource::messageIDs(MailFolder folder, QDateTime since, QDateTime until,
                                                                 CancellationToken token)
{
    auto job = onWorker(token, [scripting = m_scripting, folder = std::move(folder), since,
                            until](const CancellationToken& alive) {
        const int total = readCount(runScript(*scripting, countScript(folder), alive));
        MailIndexCheckpoint checkpoint(folder, HistoryWindow::threeYears, until, total);
        // A set, because a message met twice must count once; it also yields the ids in ascending
        // order, as `readIDs` does.
        std::set<int> found;
        while (checkpoint.checked() != checkpoint.total()) {
            // Read before `accept`, so the test for the first row below goes by the offset this
            // page was asked with.
            const int checked = checkpoint.checked();
            const MailMetadataPage page = readPage(
                runScript(*scripting, metadataScript(folder, checked, idsPageLimit), alive), idsPageLimit);
            checkpoint.accept(page, idsPageLimit, since);
            // At offset 0 every row is new. On later pages the first row is left out.
            for (auto message = page.messages.begin() + (checked >= 1 ? 1 : 0); message != page.messages.end();
                 ++message)
                if (!message->deleted && message->date && since <= *message->date && *message->date <= until)
                    found.insert(message->id);
            // Tested after each page, so a period with too many mails ends the loop early.
            if (found.size() > maximumIDs)
                throw MailHistoryError(MailHistoryError::Case::tooLarge);
        }
        return std::vector<int>(found.begin(), found.end());
    });
    co_return co_await std::move(job);
}

QCoro::Task<std::optional<SentMailSample>> AppleMailHistorySource::message(int id, MailFolder folder,
                                                                          QDateTime since, QDateTime until,
                                                                          CancellationToken token)
{
    // An id below 1 counts as not found and sends nothing, where `metadata` and `toneSamples`
    // throw on bad arguments.
    if (id < 1)
        co_return std::nullopt;
    auto job = onWorker(token, [scripting = m_scripting, id, folder = std::move(folder), since,
                            until](const CancellationToken& alive) {
        return readMessage(runScript(*scripting, messageScript(id, folder, since, until), alive), id);
    });
    co_return co_await std::move(job);
}

} // namespace scrivla
