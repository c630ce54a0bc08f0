#pragma once
// The Feedback & Contact page: the topic picker, the name and reply-address
// fields (side by side when the card is wide enough, else stacked), the
// subject and the message with its counter, the app-info switch, the error
// and notice lines, the send row and the direct-contact row. Everything
// typed lives in the settings view's form model, so it survives page
// switches. Any edit clears the form's error and notice; an exactly empty
// reply address takes the account's address when the page shows and when
// that address changes. Main thread only.

#include "ScrivlaCore/Feedback/FeedbackMessage.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace scrivla {

class AccountStore;
class AppTypography;
class ExactPlainText;
class FeedbackFormModel;
class FeedbackTopicPicker;
class VelmButton;
class VelmSwitch;

// The name and reply-address fields: side by side when the name gets at
// least 180 and the address 220, else the name above the address.
class FeedbackFieldPair final : public QWidget {
    Q_OBJECT

public:
    static constexpr int spacing = 12;
    static constexpr int nameMinimum = 180;
    static constexpr int emailMinimum = 220;

    FeedbackFieldPair(QWidget* name, QWidget* email, QWidget* parent = nullptr);

    bool sideBySide(int width) const { return width >= nameMinimum + spacing + emailMinimum; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* m_name;
    QWidget* m_email;
};

class FeedbackContactView final : public QWidget {
    Q_OBJECT

public:
    static QString subjectPlaceholder(FeedbackTopic topic);
    static QString messageHint(FeedbackTopic topic);

    FeedbackContactView(FeedbackFormModel& form, AccountStore& account, AppTypography& typography,
                        QWidget* parent = nullptr);

    FeedbackTopicPicker* topicPicker() const { return m_picker; }
    QLineEdit* nameField() const { return m_name; }
    QLineEdit* emailField() const { return m_email; }
    QLineEdit* subjectField() const { return m_subject; }
    QPlainTextEdit* messageField() const { return m_message; }
    FeedbackFieldPair* fieldPair() const { return m_pair; }
    QLabel* hintLabel() const { return m_hint; }
    QLabel* counterLabel() const { return m_counter; }
    VelmSwitch* appInfoSwitch() const { return m_appInfo; }
    QLabel* appInfoPreview() const { return m_preview; }
    QLabel* privacyLine() const { return m_privacy; }
    QWidget* errorLine() const { return m_errorLine; }
    QLabel* errorLabel() const { return m_errorText; }
    QWidget* noticeLine() const { return m_noticeLine; }
    QLabel* noticeLabel() const { return m_noticeText; }
    VelmButton* openDraftButton() const { return m_openDraft; }
    QAbstractButton* copyButton() const { return m_copy; }
    // The direct-contact row; hidden when the build names no support address.
    QWidget* directContactRow() const { return m_directRow; }
    QLabel* supportAddressLabel() const { return m_address; }
    QAbstractButton* directContactButton() const { return m_direct; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Fields {
        FeedbackTopic topic;
        QString name;
        QString email;
        QString subject;
        QString message;
        bool includeAppInfo;
        bool operator==(const Fields&) const = default;
    };

    Fields fields() const;
    void formChanged();
    void prefillEmail();
    void render();
    void openDirectContact();

    FeedbackFormModel& m_form;
    AccountStore& m_account;
    std::optional<Fields> m_seen;
    FeedbackTopicPicker* m_picker;
    QLineEdit* m_name;
    QLineEdit* m_email;
    QLineEdit* m_subject;
    QPlainTextEdit* m_message;
    ExactPlainText* m_exactMessage;
    FeedbackFieldPair* m_pair;
    QLabel* m_hint;
    QLabel* m_counter;
    VelmSwitch* m_appInfo;
    QLabel* m_preview;
    QLabel* m_privacy;
    QWidget* m_errorLine;
    QLabel* m_errorText;
    QWidget* m_noticeLine;
    QLabel* m_noticeText;
    VelmButton* m_openDraft;
    QAbstractButton* m_copy;
    QWidget* m_directRow;
    QLabel* m_address;
    QAbstractButton* m_direct;
};

} // namespace scrivla
