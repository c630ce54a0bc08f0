#pragma once
// The way to the settings file, as the system's, that notes on which thread
// each call runs and holds the calls of chosen kinds, as a disk that stops
// answering holds them, until they are released. Shared with the code under
// test, which may let a held call go and end without it.

#include "ScrivlaCore/Support/SettingsFileAccess.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace scrivla::test {

class WatchedSettingsFile final : public SettingsFileAccess {
public:
    enum class Call { read, unreadable, write, exists, rename, waitForChange };

    // The thread that makes it is the one no call may run on
    // (`callsOnMakersThread`).
    WatchedSettingsFile();

    // Calls of `kind` made from now on wait until `release`.
    void hold(Call kind);
    // Lets every held call go on; none is held from now on.
    void release();
    // Waits until `count` calls are held (or `limit` passes); whether they are.
    bool waitUntilHeld(int count = 1, std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The calls held now.
    int held() const;
    // Waits until no call is under way (or `limit` passes); whether none is.
    bool waitUntilIdle(std::chrono::milliseconds limit = std::chrono::seconds(20)) const;
    // The calls made, in order.
    std::vector<Call> calls() const;
    // The calls that ran on the thread that made this object.
    std::vector<Call> callsOnMakersThread() const;

    std::optional<QByteArray> read(const QString& path) override;
    bool unreadable(const QString& path) override;
    void write(const QString& path, const QByteArray& bytes) override;
    bool exists(const QString& path) override;
    int rename(const QString& from, const QString& to) override;
    // Noted, never held, and not under way: it waits for the person, not
    // for the disk.
    bool waitForChange(const QString& path, const Wake& wake) override;

private:
    // Notes the call, waits while its kind is held, then makes it.
    template <typename F>
    auto watched(Call kind, F call);
    void enter(Call kind);
    void leave();

    const std::thread::id m_maker = std::this_thread::get_id();
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::set<Call> m_holding;
    int m_held = 0;
    int m_underWay = 0;
    std::vector<std::pair<Call, std::thread::id>> m_calls;
};

} // namespace scrivla::test
