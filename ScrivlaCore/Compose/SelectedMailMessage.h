#pragma once
// One message to be answered: read from Mail's message viewer, or built from
// an open compose window or an inbox message. It carries the prompt text
// (`context`) the reply roads send and the identity digest with which a later
// reading is recognised as the same message with the same content.
//
// Only valid messages exist: the constructor throws `SelectedMailError`
// (`empty` for a blank body of a message that is not a compose window's,
// `tooLong` when `context` reaches `contextLimit` + 1 UTF-16 units).

#include "ComposeKind.h"

#include <QString>

#include <optional>
#include <vector>

namespace scrivla {

class SelectedMailMessage {
public:
    // The longest `context`, in UTF-16 units.
    static constexpr qsizetype contextLimit = 16'000;

    SelectedMailMessage(QString subject, QString sender, QString body, QString accountID,
                        std::vector<double> windowBounds, std::optional<qint64> messageID = std::nullopt,
                        std::optional<ComposeKind> composeKind = std::nullopt);

    // The subject (of the message, or of the compose window).
    const QString& subject() const { return m_subject; }
    // The sender as Mail gives it; for a compose window, its recipients.
    const QString& sender() const { return m_sender; }
    // The content as plain text (or the compose body), untrimmed.
    const QString& body() const { return m_body; }
    // Mail's numeric id; none for a compose window.
    std::optional<qint64> messageID() const { return m_messageID; }
    // The id of the Mail account holding it; empty when Mail gave none.
    const QString& accountID() const { return m_accountID; }
    // None for a message from the viewer.
    std::optional<ComposeKind> composeKind() const { return m_composeKind; }
    // Mail's front window as {left, top, right, bottom}, or empty.
    const std::vector<double>& windowBounds() const { return m_windowBounds; }

    // The prompt text of the message.
    QString context() const;
    // The prompt text of a compose window's content of that kind.
    QString composeContext(ComposeKind kind) const;
    // 64 lower-case hexadecimal digits naming this message and its content.
    QString captureIdentity() const;

    bool operator==(const SelectedMailMessage&) const = default;

private:
    QString m_subject;
    QString m_sender;
    QString m_body;
    std::optional<qint64> m_messageID;
    QString m_accountID;
    std::optional<ComposeKind> m_composeKind;
    std::vector<double> m_windowBounds;
};

} // namespace scrivla
