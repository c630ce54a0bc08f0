#pragma once
// The settings window's account page: sign in through the browser, unlock a
// saved login, see how the session is kept, check the connection, reconnect
// and sign out. It keeps no account state: every element is read again from
// the store on each change, and every control calls one store operation that
// returns at once. Each time the page comes on screen it asks for a throttled
// account refresh, and again when the user becomes signed in while it shows.
// Main thread only.

#include <QWidget>

class QBoxLayout;
class QLabel;

namespace scrivla {

class AccountStore;
class AppTypography;
class SettingsSection;
class SymbolLabel;
class VelmButton;

class AccountSettingsView final : public QWidget {
    Q_OBJECT

public:
    // What the account section shows under its title.
    enum class Content { signedIn, restoring, browser, signIn };

    static inline const QString tagline = QStringLiteral("One sign-in. Help with every reply.");
    static inline const QString sharedServiceNote
        = QStringLiteral("The shared service is being set up. Sign-in will become available once the backend is "
                         "connected.");
    static inline const QString privacyText
        = QStringLiteral("Replies use the current message and authorized context. You review and send in Mail.");

    AccountSettingsView(AccountStore& store, AppTypography& typography, QWidget* parent = nullptr);

    // The section's title; the reconnect need comes first.
    static QString stateTitle(const AccountStore& store);
    // The section's content; the sign-in comes first.
    static Content stateContent(const AccountStore& store);

    Content content() const { return m_content; }
    SettingsSection* section() const { return m_section; }
    SymbolLabel* accountLine() const { return m_accountLine; }
    SymbolLabel* statusLine() const { return m_statusLine; }
    QWidget* signedInBlock() const { return m_signedInBlock; }
    QWidget* restoringRow() const { return m_restoringRow; }
    QWidget* browserRow() const { return m_browserRow; }
    QWidget* signInRow() const { return m_signInRow; }
    QLabel* sharedServiceNoteLabel() const { return m_note; }
    VelmButton* signInButton() const { return m_signIn; }
    VelmButton* unlockButton() const { return m_unlock; }
    VelmButton* cancelButton() const { return m_cancel; }
    VelmButton* checkButton() const { return m_check; }
    VelmButton* reconnectButton() const { return m_reconnect; }
    VelmButton* signOutButton() const { return m_signOut; }
    // The error (with its symbol) or else the notice; hidden without either.
    SymbolLabel* errorLine() const { return m_errorLine; }
    QLabel* noticeLine() const { return m_noticeLine; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* makeBrowserRow();
    void render();
    void storeChanged();

    AccountStore& m_store;
    Content m_content = Content::signIn;
    // The browser row moves under the actions row while signed in.
    QBoxLayout* m_contentLayout;
    QBoxLayout* m_signedInLayout;
    SettingsSection* m_section;
    QWidget* m_signedInBlock;
    SymbolLabel* m_accountLine;
    VelmButton* m_check;
    VelmButton* m_reconnect;
    VelmButton* m_signOut;
    SymbolLabel* m_statusLine;
    QWidget* m_restoringRow;
    QWidget* m_browserRow;
    QWidget* m_signInRow;
    VelmButton* m_unlock;
    VelmButton* m_signIn;
    VelmButton* m_cancel;
    QLabel* m_note;
    SymbolLabel* m_errorLine;
    QLabel* m_noticeLine;
    bool m_shown = false;
    // The sign-in the watcher saw last while the page showed.
    bool m_signedInSeen = false;
};

} // namespace scrivla
