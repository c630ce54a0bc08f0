#pragma once
// One-shot screenshots of a whole screen without this program's own windows,
// the screens there are and the pointer's position. Screen ids are handed out
// for the run and never reused, so a screen that went away is not found
// again. Geometry is in device-independent pixels.

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <exception>

namespace scrivla::platform {

struct ScreenInfo {
    quint32 id = 0;
    QString name;
    QRectF geometry;
    double devicePixelRatio = 1;

    bool operator==(const ScreenInfo&) const = default;
};

class ScreenCaptureError : public std::exception {
public:
    enum class Kind {
        // Reading the screen is not allowed (or not possible in this session).
        declined,
        failed,
    };
    ScreenCaptureError(Kind kind, QString message) : m_kind(kind), m_message(std::move(message)), m_what(m_message.toUtf8()) {}
    Kind kind() const { return m_kind; }
    // Plain, with no screen content.
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    Kind m_kind;
    QString m_message;
    QByteArray m_what;
};

class ScreenCapture {
public:
    virtual ~ScreenCapture() = default;

    // Throws ScreenCaptureError.
    virtual QList<ScreenInfo> screens() const = 0;
    // The main screen's id, also when no screen is listed.
    virtual quint32 mainScreenId() const = 0;
    virtual QPointF pointerPosition() const = 0;
    // Whether this session lets the program read the screen at all.
    virtual bool canReadScreen() const = 0;
    // The screen as shown, without this program's windows, scaled to
    // `pixelSize`. Throws ScreenCaptureError.
    virtual QCoro::Task<QImage> grab(quint32 screenId, QSize pixelSize) = 0;
};

} // namespace scrivla::platform
