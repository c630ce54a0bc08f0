#pragma once
// The card that asks before a research request leaves the machine in Private
// Mode: it says what the request sends and where, and only "Continue online"
// lets that one request go. It keeps no state and never hides itself: its
// host shows it and decides what each button does.

#include <QWidget>

#include <functional>

class QLabel;

namespace scrivla {

class PlainSymbolButton;
class SymbolLabel;
class VelmButton;

class PrivateResearchConsentView final : public QWidget {
    Q_OBJECT

public:
    // Without `inspect` there is no "View context" button.
    PrivateResearchConsentView(std::function<void()> proceed, std::function<void()> cancel,
                               std::function<void()> inspect = {}, QWidget* parent = nullptr);

    // The research accent, and its fill and border of the card.
    static QColor accent();
    static QColor fill();
    static QColor border();

    SymbolLabel* titleLabel() const { return m_title; }
    QLabel* explanationLabel() const { return m_explanation; }
    QLabel* captionLabel() const { return m_caption; }
    VelmButton* continueButton() const { return m_continue; }
    PlainSymbolButton* cancelButton() const { return m_cancel; }
    // Null without an `inspect` action.
    PlainSymbolButton* inspectButton() const { return m_inspect; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SymbolLabel* m_title;
    QLabel* m_explanation;
    QLabel* m_caption;
    VelmButton* m_continue;
    PlainSymbolButton* m_cancel;
    PlainSymbolButton* m_inspect = nullptr;
};

} // namespace scrivla
