/*
 * Takes a picture of one display, has its text recognized and returns the analysis with a label
 * naming the screen. A caller can get the display from displayIDUnderPointer and pass it to
 * capture, which looks it up again, grabs it and awaits the recognition. Cancellation is checked
 * between these steps, and the front application is compared with the expected one on both sides
 * of the grab. Errors from the screen layer pass through one helper, which turns a declined
 * request into the screenAccess failure and passes other kinds on.
 */
#include "NativeContextCapture.h"

#include "Platform/ScreenCapture/ScreenCapture.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Library/CaptureGeometry.h"
#include "ScrivlaCore/Support/Text.h"

#include <QImage>

#include <algorithm>

namespace scrivla {

namespace {

using platform::ScreenCaptureError;
using platform::ScreenInfo;

// Cancellation wins over whatever the layer reported; "declined" is the
// missing permission.
[[noreturn]] void rethrowScreenError(const ScreenCaptureError& error, const CancellationToken& token)
{
    token.throwIfCancelled();
    if (error.kind() == ScreenCaptureError::Kind::declined)
        throw NativeContextCapture::Failure(NativeContextCaptureFailure::screenAccess);
    throw error;
}

// Without an expected process there is nothing to compare. With one, having no front application
// at all counts as a change too.
void requireFront(const platform::Workspace& workspace, std::optional<qint32> expectedProcess)
{
    if (!expectedProcess)
        return;
    const std::optional<platform::RunningApplication> front = workspace.frontmostApplication();
    if (!front || front->processIdentifier != *expectedProcess)
        throw NativeContextCapture::Failure(NativeContextCaptureFailure::sourceChanged);
}

QString sourceFor(const platform::ScreenCapture& screens, quint32 display)
{
    QString name = QStringLiteral("Screen");
    try {
        for (const ScreenInfo& screen : screens.screens()) {
            if (screen.id == display) {
                name = screen.name;
                break;
            }
        }
    } catch (const ScreenCaptureError&) {
        // The screen's name is only a label.
    }
    // A screen called "Left" becomes "Left · Full screen". The limit covers name and suffix
    // together, so a very long name loses the suffix first; counting graphemes keeps a combined
    // character from being cut in half.
    return text::graphemePrefix(name + QStringLiteral(" · Full screen"), NativeContextCapture::maximumSourceLength);
}

} // namespace

QString userMessage(NativeContextCaptureFailure code)
{
    switch (code) {
    case NativeContextCaptureFailure::screenAccess:
        return QStringLiteral("This desktop session doesn’t let programs read the screen. Sign in to an X11 session, then "
                              "try Capture Context again.");
    case NativeContextCaptureFailure::displayUnavailable:
        return QStringLiteral("This screen is no longer available. Move your pointer to the screen you want and try again.");
    case NativeContextCaptureFailure::sourceChanged:
        return QStringLiteral("The foreground app changed before the snapshot finished. Capture again with the intended "
                              "content visible.");
    }
    // Reached by a value outside the enumerators; leaving out a default lets compilers point out a
    // case that was not handled.
    return {};
}

NativeContextCapture::NativeContextCapture(std::shared_ptr<platform::ScreenCapture> screens,
                                           std::shared_ptr<const platform::Workspace> workspace,
                                           CaptureOCR::Recognizers recognizers)
    : m_screens(std::move(screens)), m_workspace(std::move(workspace)), m_recognizers(std::move(recognizers))
{
}

quint32 NativeContextCapture::displayIDUnderPointer() const
{
    const QPointF pointer = m_screens->pointerPosition();
    try {
        for (const ScreenInfo& screen : m_screens->screens()) {
            const QRectF& frame = screen.geometry;
            // The right and bottom edges are excluded, so neighbouring screens do not both claim a
            // point. With two screens 1920 wide side by side, x = 1920 belongs to the second.
            if (pointer.x() >= frame.left() && pointer.x() < frame.right() && pointer.y() >= frame.top()
                && pointer.y() < frame.bottom())
                return screen.id;
        }
    } catch (const ScreenCaptureError&) {
        // The main screen then.
    }
    return m_screens->mainScreenId();
}

QCoro::Task<NativeContextCapture::Result> NativeContextCapture::capture(quint32 display,
                                                                        std::optional<qint32> expectedProcess,
                                                                        CancellationToken token) const
{
    // The services are held here, so the capture does not depend on this
    // object outliving it.
    const std::shared_ptr<platform::ScreenCapture> screens = m_screens;
    const std::shared_ptr<const platform::Workspace> workspace = m_workspace;
    const CaptureOCR::Recognizers recognizers = m_recognizers;

    token.throwIfCancelled();
    QList<ScreenInfo> listed;
    try {
        listed = screens->screens();
    } catch (const ScreenCaptureError& error) {
        rethrowScreenError(error, token);
    }
    token.throwIfCancelled();
    // The id was chosen before this call, and the screen may have been disconnected since.
    const auto screen = std::ranges::find(listed, display, &ScreenInfo::id);
    if (screen == listed.end())
        throw Failure(FailureCase::displayUnavailable);
    const QSize pixelSize = CaptureGeometry::outputSize(screen->geometry.size(), screen->devicePixelRatio);
    // A wrong front application fails here before a picture is taken.
    requireFront(*workspace, expectedProcess);

    QImage image;
    try {
        QCoro::Task<QImage> shot = screens->grab(display, pixelSize);
        image = co_await std::move(shot);
    } catch (const ScreenCaptureError& error) {
        rethrowScreenError(error, token);
    }
    token.throwIfCancelled();
    // The front application can change while the grab is awaited, and the picture might then show
    // something else.
    requireFront(*workspace, expectedProcess);

    QCoro::Task<CaptureAnalysis> reading = CaptureOCR::recognizeCancellable(std::move(image), recognizers, token);
    CaptureAnalysis analysis = co_await std::move(reading);
    // A cancellation that arrives during recognition discards the finished analysis.
    token.throwIfCancelled();
    // If the screen has gone by now, the label falls back to "Screen" and the analysis is still
    // returned.
    co_return Result{std::move(analysis), sourceFor(*screens, display)};
}


} // namespace scrivla
