#pragma once
// The card "Personal writing intelligence": how deep a learning sample goes,
// whether cleaned excerpts of sent mail may be kept on this machine and sent
// with cloud replies (each switched on only through its confirmation), and
// background learning; while the profile is locked, the way to unlock it.
// Every control shows and changes a setting of the learning store, and the
// card follows the store's changes. Main thread only.

#include "Scrivla/UI/ConfirmationDialog.h"
#include "Scrivla/UI/NativePreferencePicker.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QLabel;

namespace scrivla {

class MailLearningSource;
class SettingsSection;
class VelmButton;
class VelmSwitch;

class PersonalizationPrivacyView final : public QWidget {
    Q_OBJECT

public:
    static inline const Confirmation keepConsent{
        QStringLiteral("Keep local writing excerpts?"),
        QStringLiteral("Future learning can retain short cleaned excerpts in the encrypted local profile. Turning "
                       "this off deletes those saved excerpts. Nothing is uploaded by enabling local storage."),
        QStringLiteral("Allow encrypted local examples")};
    static inline const Confirmation shareConsent{
        QStringLiteral("Share selected style excerpts with OpenAI?"),
        QStringLiteral("Up to three excerpts of at most 800 characters each may be sent with a generated reply "
                       "through Scrivla to OpenAI. They can contain private writing despite best-effort redaction. "
                       "You can inspect them before generating and turn this off at any time. Your full mailbox is "
                       "never uploaded for learning."),
        QStringLiteral("Allow selected excerpts for replies")};

    // The depth choices: the sample goal each sets, and its label.
    static QString depthLabel(int sampleGoal);
    static const std::vector<int>& depths();

    explicit PersonalizationPrivacyView(MailLearningSource& store, QWidget* parent = nullptr);

    SettingsSection* section() const { return m_section; }
    NativePreferencePicker<int>* depthPicker() const { return m_depth; }
    VelmSwitch* keepSwitch() const { return m_keep; }
    VelmSwitch* shareSwitch() const { return m_share; }
    VelmSwitch* incrementalSwitch() const { return m_incremental; }
    // Shown only while names cannot be taken out of excerpts in some
    // language.
    QLabel* nameRemovalNotice() const { return m_nameRemoval; }
    // The notice's sentence for the languages served and not served; empty
    // when every language is served.
    static QString nameRemovalText(const QStringList& served, const QStringList& unserved);
    // Shown only while the profile is locked.
    VelmButton* unlockButton() const { return m_unlock; }
    // Open while the user decides; null otherwise.
    QMessageBox* keepDialog() const { return m_keepDialog; }
    QMessageBox* shareDialog() const { return m_shareDialog; }

    // Reads the store again.
    void refresh();

private:
    MailLearningSource& m_store;
    SettingsSection* m_section;
    NativePreferencePicker<int>* m_depth;
    VelmSwitch* m_keep;
    VelmSwitch* m_share;
    QLabel* m_nameRemoval;
    VelmSwitch* m_incremental;
    VelmButton* m_unlock;
    QPointer<QMessageBox> m_keepDialog;
    QPointer<QMessageBox> m_shareDialog;
};

} // namespace scrivla
