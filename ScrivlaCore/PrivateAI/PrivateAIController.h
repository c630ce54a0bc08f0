#pragma once
// The run-time holder of the user's AI mode (the cloud or Private Mode) and
// of the on-device engine. The choice is kept in the user defaults so that the
// next start begins in the mode last chosen. Main thread only.

#include "ScrivlaCore/Service/AIContentPolicy.h"
#include "ScrivlaCore/Model/AIMode.h"
#include "ScrivlaCore/Model/ReplyEngine.h"

#include <QCoroTask>
#include <QUuid>

#include <memory>

namespace scrivla {

class UserDefaults;

class PrivateAIController {
public:
    // Without an engine, a new CompactLocalReplyEngine on `clock`.
    PrivateAIController(UserDefaults& defaults, AIContentPolicy& contentPolicy, const Clock& clock,
                        std::shared_ptr<ReplyEngine> engine = nullptr);

    ReplyEngine& engine() const { return *m_engine; }
    AIContentPolicy& contentPolicy() const { return m_contentPolicy; }
    AIMode mode() const { return m_mode; }
    QUuid stateRevision() const { return m_stateRevision; }

    // Nothing happens when Private Mode is already on and stored.
    QCoro::Task<void> enablePrivateMode();
    QCoro::Task<void> resetAIModeToCloud();
    // Ends the on-device work under way; work that read the old
    // `stateRevision` drops its result.
    void stop();

private:
    QCoro::Task<void> switchTo(AIMode mode);

    std::shared_ptr<ReplyEngine> m_engine;
    AIContentPolicy& m_contentPolicy;
    UserDefaults& m_defaults;
    AIMode m_mode = AIMode::cloud;
    QUuid m_stateRevision;
};

} // namespace scrivla
