#pragma once
// What the on-device engines share. This build carries no on-device model
// runtime: an engine is never ready, and refining builds the refined request
// (reporting its validation error) before it fails like `generate`.

#include "ScrivlaCore/Model/ReplyEngine.h"

#include <QUuid>

#include <coroutine>

namespace scrivla {

class OnDeviceReplyEngine : public ReplyEngine {
public:
    QCoro::Task<QList<DraftSuggestion>> refine(DraftInput input, QString previous, QString directions,
                                               ProgressCallback progress, CancellationToken token) final;
    void prewarm() final {}

    // Identity of the current operation, renewed by every `cancel()`.
    QUuid operation() const { return m_operation; }
    bool workIsBackground() const { return m_workIsBackground; }

protected:
    // `clock` dates the checks of a refined request.
    explicit OnDeviceReplyEngine(const Clock& clock) : m_clock(clock) {}

    // Awaited first by `generate` and `refine`: the engines' fields belong to
    // the main thread. Continues at once when already there.
    struct MainThreadHop {
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> caller) const;
        void await_resume() const noexcept {}
    };
    static MainThreadHop resumeOnMainThread() { return {}; }

    LocalModelReadiness languageReadiness(const std::optional<QString>& language) const final;
    // Renews the operation and ends the running work.
    void cancelWork();

private:
    const Clock& m_clock;
    TaskHandle m_work;
    bool m_workIsBackground = false;
    QUuid m_operation = QUuid::createUuid();
};

} // namespace scrivla
