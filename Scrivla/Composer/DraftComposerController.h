#pragma once
// One new-email window: it owns the window's drafting model and composition
// for as long as it lives, and a top-level window that closing only hides,
// so a closed composer shows again with its contents. Closing cancels the
// composition's work, then tells the owner. Only the coordinator builds one,
// always with both models. Main thread only.

#include "Scrivla/Drafting/DraftComposerModel.h"
#include "Scrivla/Drafting/NewEmailComposerModel.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace scrivla {

// The window's sizes on a screen whose available area is `available`
// (1024 × 768 without a screen): each at most 32 less than the area.
struct ComposerWindowSizes {
    QSize minimum;
    QSize content;

    bool operator==(const ComposerWindowSizes&) const = default;
};
ComposerWindowSizes composerWindowSizes(std::optional<QRect> available);

class DraftComposerController final : public QObject {
    Q_OBJECT

public:
    static inline const QString windowTitle = QStringLiteral("Scrivla · Write a new email");

    // `composition` works over `model`. Builds the window, sized for the
    // primary screen and centred on it, without showing it.
    DraftComposerController(std::unique_ptr<DraftComposerModel> model,
                            std::unique_ptr<NewEmailComposerModel> composition, QObject* parent = nullptr);
    ~DraftComposerController() override;

    DraftComposerModel& model() const { return *m_model; }
    NewEmailComposerModel& composition() const { return *m_composition; }
    QWidget* window() const { return m_window.get(); }
    // The window's content: the composer view, owned by the window.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Called when the window closes, after the composition was cancelled.
    const std::function<void()>& onClose() const { return m_onClose; }
    void setOnClose(std::function<void()> callback) { m_onClose = std::move(callback); }

private:
    class Window;
    void windowWillClose();

    // Declared in this order so that the window (and the view over both
    // models) goes first, then the composition, then its drafting model.
    std::unique_ptr<DraftComposerModel> m_model;
    std::unique_ptr<NewEmailComposerModel> m_composition;
    std::unique_ptr<QWidget> m_window;
    QWidget* m_content = nullptr;
    std::function<void()> m_onClose;
};

} // namespace scrivla
