#pragma once
// Reads the one message selected in Mail's front message viewer, and opens
// Mail's reply window for exactly that message, through AppleScript.
//
// A serial worker: each reader runs one script exchange at a time, and each
// operation runs to its end before the next starts. Await the operations on
// the main thread; a cancelled token ends them with `CancellationError` (a
// reply window opened meanwhile stays open). A cancelled token, or the reader
// going, lets go of the wait for Mail's answer at once, whatever Mail is
// doing. Every other failure is a `SelectedMailError`. The reader keeps no
// state.

#include "SelectedMailMessage.h"

#include "Platform/Scripting/Scripting.h"
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>

namespace scrivla {

class SelectedMailReader {
public:
    // The selection script, sent to Mail as it is.
    static const QString script;
    // How long each Apple event of the reader's scripts waits for Mail.
    static constexpr std::chrono::seconds appleEventTimeout{12};

    explicit SelectedMailReader(std::shared_ptr<platform::Scripting> scripting);
    ~SelectedMailReader();
    SelectedMailReader(const SelectedMailReader&) = delete;
    SelectedMailReader& operator=(const SelectedMailReader&) = delete;

    // Mail's current selection.
    QCoro::Task<SelectedMailMessage> read(CancellationToken token = {});
    // Opens the reply (to the sender only) when `message` is still the one
    // selected, with the same content; `selection` otherwise.
    QCoro::Task<void> openReply(SelectedMailMessage message, CancellationToken token = {});

    // The reply script for `message`: its values spliced into the source as
    // literals, and given as data in the request.
    static platform::Script replyScript(const SelectedMailMessage& message);

private:
    // Declared before the worker, so queued jobs finish before it goes.
    const std::shared_ptr<platform::Scripting> m_scripting;
    CancellationToken m_lifetime;
    SerialWorker m_worker;
};

} // namespace scrivla
