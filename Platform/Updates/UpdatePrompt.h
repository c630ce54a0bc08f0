#pragma once
// What the user sees of an update check that the program itself runs: the
// window is the program's, the check the host updater's.

#include <QString>

#include <functional>

namespace scrivla::platform {

class UpdatePrompt {
public:
    virtual ~UpdatePrompt() = default;
    virtual void showUpToDate(const QString& currentVersion) = 0;
    // Asks whether to open the new version's page; `answer` runs once.
    virtual void offerUpdate(const QString& version, std::function<void(bool open)> answer) = 0;
    virtual void showFailure(const QString& message) = 0;
};

} // namespace scrivla::platform
