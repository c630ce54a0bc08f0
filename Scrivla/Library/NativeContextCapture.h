#pragma once
// One screenshot of the screen under the pointer, without the program's own
// windows, read into a capture analysis and named by its screen. Runs on the
// main thread; the screenshot and its recognition are awaited. The image
// stays in memory only.

#include "ScrivlaCore/Library/CaptureAnalysis.h"
#include "ScrivlaCore/Library/CaptureOCR.h"
#include "ScrivlaCore/Support/Error.h"
#include "ScrivlaCore/Support/Task.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace scrivla::platform {
class ScreenCapture;
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

enum class NativeContextCaptureFailure { screenAccess, displayUnavailable, sourceChanged };
QString userMessage(NativeContextCaptureFailure code);

class NativeContextCapture {
public:
    using FailureCase = NativeContextCaptureFailure;
    class Failure : public CaseError<FailureCase> {
    public:
        using CaseError::CaseError;
    };

    struct Result {
        CaptureAnalysis analysis;
        QString source;
    };

    static constexpr qsizetype maximumSourceLength = 80; // graphemes

    NativeContextCapture(std::shared_ptr<platform::ScreenCapture> screens,
                         std::shared_ptr<const platform::Workspace> workspace, CaptureOCR::Recognizers recognizers);

    // The screen holding the pointer, else the main screen.
    quint32 displayIDUnderPointer() const;

    // Throws Failure, CaptureContextError, the recognizers' and the screen
    // layer's own errors, or CancellationError. With `expectedProcess`, the
    // front application must still be that process before and after the
    // screenshot.
    QCoro::Task<Result> capture(quint32 display, std::optional<qint32> expectedProcess, CancellationToken token) const;

private:
    std::shared_ptr<platform::ScreenCapture> m_screens;
    std::shared_ptr<const platform::Workspace> m_workspace;
    CaptureOCR::Recognizers m_recognizers;
};

} // namespace scrivla
