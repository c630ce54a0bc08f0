#pragma once
// The file lock that lets one instance of the program run per user:
// "instance.lock" in "$XDG_CACHE_HOME/com.corvane.mac". The file stays empty
// and is never deleted; only its flock matters, and the kernel drops that
// when the holder ends, so a crash never leaves a stale lock.

#include <QString>

namespace scrivla::InstanceLock {

inline const QString folderName = QStringLiteral("com.corvane.mac");
inline const QString fileName = QStringLiteral("instance.lock");

// "$XDG_CACHE_HOME/com.corvane.mac" (~/.cache when the variable is unset).
QString defaultFolder();

enum class Outcome {
    // This process holds the lock through `descriptor`.
    locked,
    // Another open of the file holds it.
    heldElsewhere,
    // The folder or the file could not be made or opened (a link planted at
    // the file's path counts here).
    unavailable,
};

struct Attempt {
    Outcome outcome = Outcome::unavailable;
    // The open lock file while `locked`, else -1.
    int descriptor = -1;
};

// Makes `folder` (0700) and takes the lock without waiting.
Attempt acquire(const QString& folder);

// A lock taken: the open lock file, closed when this goes (which releases the
// lock), unless it is kept for the rest of the process.
class Held {
public:
    Held() = default;
    explicit Held(int descriptor) : m_descriptor(descriptor) {}
    ~Held();
    Held(Held&& other) noexcept;
    Held& operator=(Held&& other) noexcept;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    // The open lock file, or -1.
    int descriptor() const { return m_descriptor; }
    // Closes it now.
    void release();
    // Never closed here: the lock ends with the process, after everything
    // that ran in it has gone.
    void keepUntilExit() { m_keepUntilExit = true; }

private:
    int m_descriptor = -1;
    bool m_keepUntilExit = false;
};

} // namespace scrivla::InstanceLock
