#pragma once
// The small window in which the Linux updater shows a check's outcome: up to
// date, a newer version with the offer to open its page, or the error.

#include "Platform/Updates/UpdatePrompt.h"

#include <QPointer>

#include <QMessageBox>

namespace scrivla {

class UpdateWindow final : public platform::UpdatePrompt {
public:
    UpdateWindow();
    ~UpdateWindow() override;

    void showUpToDate(const QString& currentVersion) override;
    void offerUpdate(const QString& version, std::function<void(bool open)> answer) override;
    void showFailure(const QString& message) override;

    // The window on screen, if any.
    QMessageBox* window() const { return m_window; }

private:
    QMessageBox* replaceWindow();

    QPointer<QMessageBox> m_window;
};

} // namespace scrivla
