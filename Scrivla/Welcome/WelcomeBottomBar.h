#pragma once
// The bottom of the welcome's right column: the learning notice (its
// symbol, the setup's message and at most one fix), the row of Back, "Set up
// later" and the primary control, and the footnote at the trailing edge. It
// only shows a navigation computed by the flow. Main thread only.

#include "WelcomeNavigation.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace scrivla {

class SymbolLabel;
class WelcomeContinueButton;

class WelcomeBottomBar final : public QWidget {
    Q_OBJECT

public:
    // The fix a blocked setup offers.
    struct Fix {
        enum class Kind { none, chooseFolder, unlockProfile } kind = Kind::none;
        QString title;
        // The plan to fix, for `chooseFolder`.
        QString planID;
    };

    explicit WelcomeBottomBar(QWidget* parent = nullptr);

    // The notice's symbol for a status; its fix for a setup.
    static QString noticeSymbol(StyleLearningSetup::Status status);
    static Fix fixFor(const StyleLearningSetup& setup);

    void present(const WelcomeNavigation& navigation, const StyleLearningSetup& setup);

    QWidget* notice() const { return m_notice; }
    SymbolLabel* noticeMessage() const { return m_noticeMessage; }
    QPushButton* fixButton() const { return m_fix; }
    QPushButton* backButton() const { return m_back; }
    QPushButton* setUpLaterButton() const { return m_setUpLater; }
    WelcomeContinueButton* primaryButton() const { return m_primary; }
    QLabel* footnote() const { return m_footnote; }

Q_SIGNALS:
    void backPressed();
    void setUpLaterPressed();
    void primaryPressed();
    void chooseFolderPressed(const QString& planID);
    void unlockPressed();

private:
    QWidget* m_notice;
    SymbolLabel* m_noticeMessage;
    QPushButton* m_fix;
    QPushButton* m_back;
    QPushButton* m_setUpLater;
    WelcomeContinueButton* m_primary;
    QLabel* m_footnote;
    Fix m_shownFix;
};

} // namespace scrivla
