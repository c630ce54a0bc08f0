/*
 * Switches the AI mode in one fixed order: the running on-device work is ended, the mode is set in
 * memory, then stored, then handed to the content gate. Both public switches go through the same
 * private step, and a new state revision marks results begun before it as outdated.
 */
#include "PrivateAIController.h"

#include "CompactLocalReplyEngine.h"

#include "ScrivlaCore/Support/UserDefaults.h"
#include "ScrivlaCore/Support/MainThread.h"

namespace scrivla {

PrivateAIController::PrivateAIController(UserDefaults& defaults, AIContentPolicy& contentPolicy, const Clock& clock,
                                         std::shared_ptr<ReplyEngine> engine)
    : m_engine(engine ? std::move(engine) : std::make_shared<CompactLocalReplyEngine>(clock)),
      m_contentPolicy(contentPolicy), m_defaults(defaults), m_mode(storedAIMode(defaults)),
      m_stateRevision(QUuid::createUuid())
{
}

QCoro::Task<void> PrivateAIController::enablePrivateMode()
{
    assertMainThread();
    // Both copies are compared, so a stored value that no longer agrees with memory still leads to
    // a full switch.
    if (m_mode == AIMode::privateAI && storedAIMode(m_defaults) == AIMode::privateAI)
        co_return;
    auto change = switchTo(AIMode::privateAI);
    co_await std::move(change);
}

QCoro::Task<void> PrivateAIController::resetAIModeToCloud()
{
    assertMainThread();
    auto change = switchTo(AIMode::cloud);
    co_await std::move(change);
}

void PrivateAIController::stop()
{
    assertMainThread();
    // Changed before the cancel, so work that ends during it already sees a different revision.
    m_stateRevision = QUuid::createUuid();
    m_engine->cancel();
}

QCoro::Task<void> PrivateAIController::switchTo(AIMode mode)
{
    // Everything before the gate's update happens at once, so no main-thread
    // code sees a half-switched controller.
    stop();
    m_mode = mode;
    m_defaults.setString(aiModeDefaultsKey, rawValue(mode));
    // A QCoro task starts running when called, so the gate has changed its mode before the await
    // below.
    auto gate = m_contentPolicy.setMode(mode);
    co_await std::move(gate);
}

} // namespace scrivla
