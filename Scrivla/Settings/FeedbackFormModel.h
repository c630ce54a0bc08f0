#pragma once
// The feedback form behind the Feedback & Contact page: the fields as typed,
// and the two ways the message leaves the program: as a draft in the user's
// e-mail app (a `mailto` URL through the workspace) or as plain text on the
// pasteboard. The outcome of each is its error and notice lines; neither
// changes a field. The settings view keeps one for its whole life, so the
// form survives page switches. Every change emits `changed()`. Main thread
// only.

#include "ScrivlaCore/Feedback/FeedbackMessage.h"

#include <QObject>

#include <functional>
#include <optional>

namespace scrivla::platform {
class Pasteboard;
class Workspace;
} // namespace scrivla::platform

namespace scrivla {

class FeedbackFormModel final : public QObject {
    Q_OBJECT

public:
    // The running kernel's version as the system reports it ("6.1.0-18-amd64").
    using KernelVersion = std::function<QString()>;

    static inline const QString draftOpenedNotice
        = QStringLiteral("Your email draft is open. Review and send it from your email app.");
    static inline const QString copyFailedMessage = QStringLiteral("Couldn’t copy the message. Try again.");

    // "Linux " and the kernel's major.minor.patch, a missing number written 0.
    static QString systemLine(const QString& kernelVersion);

    // `supportAddress` receives every draft (the build's unless a test gives
    // its own); `kernelVersion` is QSysInfo's unless given.
    FeedbackFormModel(platform::Workspace& workspace, platform::Pasteboard& pasteboard,
                      QString supportAddress = feedbackSupportAddress(), KernelVersion kernelVersion = {},
                      QObject* parent = nullptr);

    FeedbackTopic topic() const { return m_topic; }
    const QString& name() const { return m_name; }
    const QString& email() const { return m_email; }
    const QString& subject() const { return m_subject; }
    const QString& message() const { return m_message; }
    bool includeAppInfo() const { return m_includeAppInfo; }
    const std::optional<QString>& error() const { return m_error; }
    const std::optional<QString>& notice() const { return m_notice; }
    const QString& supportAddress() const { return m_supportAddress; }
    // Where the direct-contact row opens its link.
    platform::Workspace& workspace() const { return m_workspace; }

    void setTopic(FeedbackTopic topic);
    void setName(QString name);
    void setEmail(QString email);
    void setSubject(QString subject);
    void setMessage(QString message);
    void setIncludeAppInfo(bool include);
    // The page clears both lines after every edit.
    void clearMessages();

    // The product and version, then the running system, one per line.
    QString appInfoText() const;
    FeedbackMessage feedbackMessage() const;

    void openEmailDraft();
    void copyMessage();

Q_SIGNALS:
    void changed();

private:
    template <typename T>
    void publish(T& field, T value)
    {
        field = std::move(value);
        Q_EMIT changed();
    }

    platform::Workspace& m_workspace;
    platform::Pasteboard& m_pasteboard;
    QString m_supportAddress;
    KernelVersion m_kernelVersion;
    FeedbackTopic m_topic = FeedbackTopic::feedback;
    QString m_name;
    QString m_email;
    QString m_subject;
    QString m_message;
    bool m_includeAppInfo = true;
    std::optional<QString> m_error;
    std::optional<QString> m_notice;
};

} // namespace scrivla
