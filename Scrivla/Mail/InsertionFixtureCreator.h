#pragma once
// The fixture of the insertion self-check: a rich test signature on the
// pasteboard and the disposable draft Mail creates for it. The script runs on
// the creator's own worker; everything else on the main thread. A cancelled
// token, or the creator going, lets go of the wait for Mail at once.

#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Scripting/Scripting.h"
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>

#include <memory>

namespace scrivla {

class InsertionFixtureCreator {
public:
    explicit InsertionFixtureCreator(std::shared_ptr<platform::Scripting> scripting);
    ~InsertionFixtureCreator();
    InsertionFixtureCreator(const InsertionFixtureCreator&) = delete;
    InsertionFixtureCreator& operator=(const InsertionFixtureCreator&) = delete;

    // Replaces the pasteboard's content by the test signature, one item with
    // its rich text (an HTML document with the drawn logo embedded in it) and
    // its plain text, where the logo stands as U+FFFC: the marker line,
    // "Kind regards,", a styled name, a link, the logo and a line that stands
    // for the quoted conversation. Throws `InsertionRefusal` `validationFailed`
    // when the pasteboard does not take it, `GenericError` when the logo
    // cannot be encoded.
    static void makeTestSignature(platform::Pasteboard& board);
    // The script that creates the disposable draft.
    static platform::Script createScript();

    // Has Mail create the visible disposable draft and come to the front.
    // Throws `InsertionRefusal`: `validationFailed` when the script does not
    // compile, `noCompose` when Mail reports an error (Automation refused);
    // `CancellationError` when `token` was cancelled or the creator went.
    QCoro::Task<void> createDraft(CancellationToken token = {});

private:
    // Declared before the worker, so a queued script finishes before it goes.
    const std::shared_ptr<platform::Scripting> m_scripting;
    CancellationToken m_lifetime;
    SerialWorker m_worker;
};

} // namespace scrivla
