#pragma once
// The one control that starts or resumes learning the user's writing style.
// The first press ever asks, in a window-modal confirmation, for consent to
// analyse the selected Sent mail on this machine; once confirmed (by any
// such button) presses start at once. The placing view chooses the title,
// what is started, the look and when the button is enabled. Main thread
// only.

#include "Scrivla/UI/ConfirmationDialog.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPointer>

#include <functional>
#include <optional>

namespace scrivla {

class MailLearningSource;

class LearningScanButton final : public QAbstractButton {
    Q_OBJECT

public:
    struct Options {
        QString title = {};
        // Continue the unfinished samples instead of starting afresh.
        bool resume = false;
        // Only this account; none: every account selected for learning.
        std::optional<QString> accountID = std::nullopt;
        // Becomes the store's sample depth just before the start.
        std::optional<int> sampleGoal = std::nullopt;
        // "arrow.right" after the title.
        bool showsArrow = false;
        // Runs after the start when a learning run is under way.
        std::function<void()> onStarted = nullptr;
    };
    enum class Look { primary, plain };

    static inline const Confirmation consent{
        QStringLiteral("Learn from your selected Sent mail?"),
        QStringLiteral("Scrivla will read only the Sent folders and date ranges you selected. It derives language, "
                       "writing habits and keyed recipient patterns on this computer and saves the profile encrypted. "
                       "Learning uses no AI call. A short style summary can accompany future cloud-generated "
                       "replies. Historical excerpts are off unless you separately enable them in Writing style."),
        QStringLiteral("Allow local analysis & learn")};

    LearningScanButton(MailLearningSource& store, Options options, QWidget* parent = nullptr);

    const Options& options() const { return m_options; }
    void setOptions(Options options);
    // Primary: the kit's primary button. Plain: the title alone in `font`
    // and `color`.
    void setLook(Look look, const QFont& font = {}, const QColor& color = {});
    Look look() const { return m_look; }
    // Shown while the user decides on consent; null otherwise.
    QMessageBox* consentDialog() const { return m_consent; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void press();
    static void start(MailLearningSource& store, Options options);
    QFont labelFont() const;
    int horizontalPadding() const;

    MailLearningSource& m_store;
    Options m_options;
    Look m_look = Look::primary;
    QFont m_plainFont;
    QColor m_plainColor;
    QPointer<QMessageBox> m_consent;
};

} // namespace scrivla
