#pragma once
// Tasks an owner starts and does not keep in a field of their own: each runs
// rooted like a `TaskHandle` until it ends, and the set cancels what still
// runs when it goes. Main thread.

#include "ScrivlaCore/Support/Task.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

namespace scrivla {

class TaskSet {
public:
    // Starts `body`; finished tasks are let go first.
    void run(TaskHandle::Body body)
    {
        std::erase_if(m_tasks, [](const std::unique_ptr<TaskHandle>& task) { return !task->isRunning(); });
        auto task = std::make_unique<TaskHandle>();
        task->start(std::move(body));
        if (task->isRunning())
            m_tasks.push_back(std::move(task));
    }

    std::size_t runningCount() const
    {
        return std::size_t(std::ranges::count_if(m_tasks, [](const auto& task) { return task->isRunning(); }));
    }

private:
    std::vector<std::unique_ptr<TaskHandle>> m_tasks;
};

} // namespace scrivla
