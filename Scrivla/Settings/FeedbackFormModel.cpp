/*
 * Keeps the fields of the feedback form and turns them into either a mail draft or clipboard text.
 * Setters store a value and signal; appInfoText() and feedbackMessage() compute their results from
 * the current fields on each call, so nothing derived is cached. Both exits first let
 * FeedbackMessage reject bad input by throwing, and touch the workspace or the pasteboard once
 * that has passed. The result is written to the error and notice lines before changed() goes out,
 * so a listener reads the finished state.
 */
#include "FeedbackFormModel.h"

#include "Platform/Pasteboard/Pasteboard.h"
#include "Platform/Workspace/Workspace.h"
#include "ScrivlaCore/Support/AppVersion.h"
#include "ScrivlaCore/Support/MainThread.h"

#include <QSysInfo>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

QString FeedbackFormModel::systemLine(const QString& kernelVersion)
{
    // "6.1.0-18-amd64" → 6, 1, 0; whatever follows the numbers is not part of them.
    QStringList numbers;
    for (const QString& piece : kernelVersion.split(u'.')) {
        if (numbers.size() == 3)
            break;
        qsizetype digits = 0;
        // isDigit() also accepts digits of other scripts, so the limit of 128 keeps the run to
        // ASCII 0 to 9.
        while (digits < piece.size() && piece.at(digits).isDigit() && piece.at(digits).unicode() < 128)
            ++digits;
        if (digits == 0)
            break;
        // Going through a number drops leading zeros: "05" becomes "5".
        numbers << QString::number(piece.left(digits).toLongLong());
        // Text after the digits ends the version: "6.1-rc2.7" yields 6 and 1, and the 7 is not
        // read.
        if (digits < piece.size())
            break;
    }
    // "6.1-rc2" is filled up to "Linux 6.1.0", and an empty version gives "Linux 0.0.0".
    while (numbers.size() < 3)
        numbers << u"0"_s;
    return u"Linux "_s + numbers.join(u'.');
}

// Both services are held by reference and must outlive the model. An empty kernelVersion is
// replaced here because calling an empty std::function throws; appInfoText() can therefore call it
// without a test.
FeedbackFormModel::FeedbackFormModel(platform::Workspace& workspace, platform::Pasteboard& pasteboard,
                                     QString supportAddress, KernelVersion kernelVersion, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_pasteboard(pasteboard), m_supportAddress(std::move(supportAddress)),
      m_kernelVersion(kernelVersion ? std::move(kernelVersion) : KernelVersion([] { return QSysInfo::kernelVersion(); }))
{
}

void FeedbackFormModel::setTopic(FeedbackTopic topic)
{
    // publish() does not compare old and new, so setting the same value signals again. A changed()
    // handler that calls a setter unconditionally would recurse.
    publish(m_topic, topic);
}

void FeedbackFormModel::setName(QString name)
{
    publish(m_name, std::move(name));
}

void FeedbackFormModel::setEmail(QString email)
{
    publish(m_email, std::move(email));
}

void FeedbackFormModel::setSubject(QString subject)
{
    publish(m_subject, std::move(subject));
}

void FeedbackFormModel::setMessage(QString message)
{
    publish(m_message, std::move(message));
}

void FeedbackFormModel::setIncludeAppInfo(bool include)
{
    publish(m_includeAppInfo, include);
}

void FeedbackFormModel::clearMessages()
{
    // With both lines already empty nothing is signalled, so calling this after each edit adds no
    // second changed().
    if (!m_error && !m_notice)
        return;
    m_error.reset();
    m_notice.reset();
    Q_EMIT changed();
}

QString FeedbackFormModel::appInfoText() const
{
    return appProductVersionLabel() + u'\n' + systemLine(m_kernelVersion());
}

FeedbackMessage FeedbackFormModel::feedbackMessage() const
{
    return FeedbackMessage(m_topic, m_name, m_email, m_subject, m_message,
                           m_includeAppInfo ? std::optional<QString>(appInfoText()) : std::nullopt);
}

void FeedbackFormModel::openEmailDraft()
{
    assertMainThread();
    QUrl url;
    try {
        url = feedbackMessage().draftURL(m_supportAddress);
    } catch (const FeedbackMessageError& failure) {
        // A recipient failure concerns the configured address and not a field the user typed, so
        // it gets a text built from that address; other failures bring their own.
        m_error = failure.code() == FeedbackMessageErrorCase::recipient ? feedbackRecipientMessage(m_supportAddress)
                                                                         : failure.message();
        m_notice.reset();
        Q_EMIT changed();
        return;
    }
    if (m_workspace.openURL(url)) {
        m_error.reset();
        m_notice = draftOpenedNotice;
    } else {
        m_error = u"Your email app couldn’t open the draft. "_s + feedbackEmailAdvice(m_supportAddress);
    }
    Q_EMIT changed();
}

void FeedbackFormModel::copyMessage()
{
    assertMainThread();
    // Validation and the copied text use this one snapshot of the fields.
    const FeedbackMessage message = feedbackMessage();
    try {
        message.validate();
    } catch (const FeedbackMessageError& failure) {
        m_error = failure.message();
        m_notice.reset();
        Q_EMIT changed();
        return;
    }
    // One write that replaces the contents: a refused write leaves the
    // user's clipboard as it was.
    // Without a support address there is no recipient to name.
    const QString recipient = m_supportAddress.isEmpty() ? QString() : u"To: "_s + m_supportAddress + u'\n';
    const QString text = recipient + u"Subject: "_s + message.emailSubject() + u"\n\n"_s + message.body();
    if (m_pasteboard.setString(text)) {
        m_error.reset();
        m_notice = m_supportAddress.isEmpty() ? u"Copied. You can paste this into an email."_s
                                              : u"Copied. You can paste this into an email to "_s + m_supportAddress + u'.';
    } else {
        m_error = copyFailedMessage;
    }
    Q_EMIT changed();
}

} // namespace scrivla
