#pragma once
// Proving and exercising the roads into a Mail draft.
//
// The insertion self-check proves on a disposable draft that the native paste
// works with this Mail and this program: `InsertionFixtureCreator` puts a rich
// test signature on the pasteboard and has Mail create the draft; the user
// pastes the signature into it, puts the caret at the very start and presses
// the reply shortcut; `runNativePasteSelfCheck` then switches away from Mail
// and back, rechecks the draft, pastes one fixed test text through the native
// paste exactly once and answers one verdict. A pass is recorded for the
// running program, system and Mail builds, which lets the detector report
// those editors as verified. No AI is used and no mail is sent.
//
// `AccessibilityInsertionBackend` is the Mail side of the second insertion
// road (`MessageInsertionService`): it writes the reply through the body's
// selected text at a caret collapsed at the start of the body, and proves the
// result against the body as it was just before the write.
//
// Main thread only, except the fixture creator's script, which runs on the
// creator's own worker.

#include "ComposeSessionDetector.h"

#include "Platform/Accessibility/Accessibility.h"
#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Scripting/Scripting.h"
#include "ScrivlaCore/Compose/MessageInsertionService.h"
#include "ScrivlaCore/Support/SerialWorker.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace scrivla {

class InsertionFixtureCreator {
public:
    explicit InsertionFixtureCreator(std::shared_ptr<platform::Scripting> scripting);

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
    // compile, `noCompose` when Mail reports an error (Automation refused).
    QCoro::Task<void> createDraft();

private:
    // Declared before the worker, so a queued script finishes before it goes.
    const std::shared_ptr<platform::Scripting> m_scripting;
    SerialWorker m_worker;
};

// The answers of `runNativePasteSelfCheck`.
namespace selfCheckVerdict {
extern const QString draftNotInFront;
extern const QString signatureMissing;
extern const QString alreadyPasted;
extern const QString passed;
extern const QString inconclusive;
} // namespace selfCheckVerdict

// How long the check stays in front before handing the front back to Mail,
// and how it waits for Mail to come back.
inline constexpr std::chrono::milliseconds selfCheckAwayPause{150};
inline constexpr std::chrono::milliseconds selfCheckReturnInterval{50};
inline constexpr int selfCheckReturnSleeps = 20;

// Runs the check on the disposable draft in Mail's front and answers its
// verdict. Once the one paste was made and judged, the prepared check is no
// longer pending; a pass is recorded. Throws the `InsertionRefusal` (or the
// cancellation) of a step before the verdict; nothing is pasted then and the
// check stays pending.
QCoro::Task<QString> runNativePasteSelfCheck(ComposeSessionDetector& detector, CancellationToken token = {});

// Writes into the draft `detector` tracks. The detector must outlive it.
class AccessibilityInsertionBackend final : public MailInsertionBackend {
public:
    explicit AccessibilityInsertionBackend(ComposeSessionDetector& detector);

    ComposeSnapshot snapshot() override;
    void insert(const QString& text, const ComposeSnapshot& expected) override;
    bool verify(const QString& text, const ComposeSnapshot& expected) override;
    void focusBody(const ComposeSnapshot& expected) override;

private:
    // Re-reads the focused draft; `noCompose` unless Mail is in front with one.
    ComposeTarget readTarget();

    ComposeSessionDetector& m_detector;
    // The body just before the last write, until the next `verify`.
    std::optional<QString> m_previousText;
    std::optional<platform::AXAttributedText> m_previousRichText;
    std::optional<QStringList> m_previousEnvelope;
};

} // namespace scrivla
