#pragma once
// Owner authentication that answers as a test configures it, at once or when
// released. For tests only: it proves nothing.

#include "OwnerAuthentication.h"

#include <QFuture>
#include <QPromise>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace scrivla::platform {

class InMemoryOwnerAuthentication final : public OwnerAuthentication {
public:
    struct Answer {
        bool authenticated = true;
        // Set: the call fails with this code instead.
        std::optional<int> errorCode;
    };

    Answer answer;
    // Calls wait until `release` answers them.
    bool holds = false;
    // `cancel` leaves the waiting calls alone, as a dialog that answers late.
    bool ignoresCancel = false;

    QCoro::Task<bool> authenticate(QString reason) override;
    void cancel() override;

    // Answers the oldest waiting call with `answer` (or with `override`).
    void release(std::optional<Answer> override = std::nullopt);
    qsizetype waiting() const { return qsizetype(m_waiting.size()); }
    const QStringList& reasons() const { return m_reasons; }
    int cancels() const { return m_cancels; }

private:
    using Pending = std::shared_ptr<QPromise<bool>>;
    static void settle(const Pending& pending, const Answer& answer);

    std::vector<Pending> m_waiting;
    QStringList m_reasons;
    int m_cancels = 0;
};

} // namespace scrivla::platform
