/*
 * Shows the feedback form and keeps its widgets and the form model in step, with the model as the
 * one place where the input lives. An edit in a widget goes to a setter of the model; the model's
 * changed signal runs formChanged(), which compares the fields with the last snapshot, clears old
 * messages after a real edit and calls render(). render() copies the model back into the widgets,
 * mostly only where they differ, so the round trip comes to rest. The reply address can also be
 * filled from the account, and that too goes through the model. FeedbackFieldPair places the name
 * and address by hand, since their arrangement depends on the width.
 */
#include "FeedbackContactView.h"

#include "FeedbackFieldStyle.h"
#include "FeedbackFormModel.h"
#include "FeedbackTopicPicker.h"

#include "Platform/Workspace/Workspace.h"
#include "Scrivla/Account/AccountStore.h"
#include "Scrivla/UI/AccessibleRole.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/ExactPlainText.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Support/Text.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// Stacks a caption row above the field and returns both as one widget, so they move together. The
// box has no parent yet; the caller must place it in a layout or give it a parent. With
// std::nullopt the caption stands alone.
QWidget* labelled(const QString& label, std::optional<QString> note, QWidget* field)
{
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(makePlainLabel(label, AppTypography::compactCaptionMedium(), VelmTheme::primaryText()));
    // The note is fainter than its label, yet read as easily as the page's
    // other small texts.
    if (note)
        row->addWidget(makePlainLabel(*note, AppTypography::compactFootnote(), VelmTheme::secondaryText()));
    row->addStretch(1);
    column->addLayout(row);
    column->addWidget(field);
    return box;
}

// A symbol and a text in one colour; the text as written.
QWidget* messageLine(const QString& symbol, const QColor& color, QLabel** text)
{
    // The label goes back to the caller through `text`, because its words are set later, in
    // render().
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // Aligned to the top so the symbol stays beside the first line when the text wraps.
    row->addWidget(makeSymbolLabel(symbol, 12, color), 0, Qt::AlignTop);
    *text = makeWrappingLabel({}, AppTypography::compactCaption(), color);
    row->addWidget(*text, 1);
    return line;
}

// A faint inset panel.
class InsetPanel final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelmTheme::white(0.04));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

// A small teal tile with a symbol.
class ContactTile final : public QWidget {
public:
    ContactTile() { setFixedSize(30, 30); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(VelmTheme::withOpacity(VelmTheme::teal(), 0.08));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
        // A 14-unit symbol in a 30-unit tile leaves 16, so an offset of 8 on each side centres it.
        SymbolImage::paint(painter, QRectF(8, 8, 14, 14), u"envelope"_s, VelmTheme::teal());
    }
};

} // namespace

// Both widgets become children of the pair and are deleted with it. There is no layout:
// resizeEvent() sets their geometry, and heightForWidth() and the size hints tell the surrounding
// layout how much room that takes.
FeedbackFieldPair::FeedbackFieldPair(QWidget* name, QWidget* email, QWidget* parent)
    : QWidget(parent), m_name(name), m_email(email)
{
    m_name->setParent(this);
    m_email->setParent(this);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Must follow the same arrangement as resizeEvent(), or fields would be cut off or leave a gap.
// The two stand side by side from 180 + 12 + 220 = 412 upwards. With both 50 high, width 412 needs
// 50 and width 411 needs 50 + 12 + 50 = 112.
int FeedbackFieldPair::heightForWidth(int width) const
{
    const int name = m_name->sizeHint().height();
    const int email = m_email->sizeHint().height();
    return sideBySide(width) ? std::max(name, email) : name + spacing + email;
}

// The preferred width is 180 + 12 + 220 + 120 = 532, well above the limit of 412, so the preferred
// height is that of the side-by-side form.
QSize FeedbackFieldPair::sizeHint() const
{
    const int width = nameMinimum + spacing + emailMinimum + 120;
    return {width, heightForWidth(width)};
}

// Asks only for the address's 220, which lies below 412, so the minimum height is that of the
// stacked form. Asking for more would keep a narrow card from ever reaching that form.
QSize FeedbackFieldPair::minimumSizeHint() const
{
    return {emailMinimum, heightForWidth(emailMinimum)};
}

void FeedbackFieldPair::resizeEvent(QResizeEvent*)
{
    const int width = this->width();
    if (sideBySide(width)) {
        // The name takes what the address leaves beyond its share.
        const int nameWidth = std::max(nameMinimum, (width - spacing) * 2 / 5);
        // At width 412 two fifths of 400 is 160, so the name is raised to 180 and the address gets
        // exactly 220. At 612 the name gets 240 and the address 360. The name grows past its
        // minimum only above 462, and the address never falls below 220 here.
        m_name->setGeometry(0, 0, nameWidth, m_name->sizeHint().height());
        m_email->setGeometry(nameWidth + spacing, 0, width - nameWidth - spacing, m_email->sizeHint().height());
    } else {
        const int nameHeight = m_name->sizeHint().height();
        m_name->setGeometry(0, 0, width, nameHeight);
        m_email->setGeometry(0, nameHeight + spacing, width, m_email->sizeHint().height());
    }
}

QString FeedbackContactView::subjectPlaceholder(FeedbackTopic topic)
{
    switch (topic) {
    case FeedbackTopic::feedback:
        return u"An idea for Scrivla…"_s;
    case FeedbackTopic::problem:
        return u"What isn’t working?"_s;
    case FeedbackTopic::contact:
        return u"What can we help with?"_s;
    }
    // Reached only by a value outside the three topics. The switch has no default, so compilers
    // that check enum switches can point out a topic added later.
    return {};
}

QString FeedbackContactView::messageHint(FeedbackTopic topic)
{
    switch (topic) {
    case FeedbackTopic::feedback:
        return u"What would make Scrivla a little better for you?"_s;
    case FeedbackTopic::problem:
        return u"Tell us what happened, what you expected, and how to reproduce it."_s;
    case FeedbackTopic::contact:
        return u"Share your question and any details that would help us reply."_s;
    }
    return {};
}

// Builds the widgets first, then connects them, then takes the first state from the model. The
// form and the account are kept by reference and must outlive the page. Texts that depend on the
// form are left empty here and filled by render().
FeedbackContactView::FeedbackContactView(FeedbackFormModel& form, AccountStore& account, AppTypography& typography,
                                         QWidget* parent)
    : QWidget(parent), m_form(form), m_account(account)
{
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(16);
    page->addWidget(new VelmPageHeading(u"Feedback & Contact"_s,
                                        u"Share an idea, get help with a hiccup, or just say hello."_s, typography));

    auto* card = new VelmGlassCard(12, false);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    page->addWidget(card);

    column->addWidget(makePlainLabel(u"What’s on your mind?"_s, AppTypography::compactHeadline(), VelmTheme::primaryText()));
    // The choice goes to the model only; the rest of the page learns of it through formChanged().
    m_picker = new FeedbackTopicPicker([this](FeedbackTopic topic) { m_form.setTopic(topic); });
    column->addWidget(m_picker);

    m_name = new FeedbackLineEdit;
    m_name->setPlaceholderText(u"What should we call you?"_s);
    m_name->setAccessibleName(u"Your name, optional"_s);
    m_email = new FeedbackLineEdit;
    m_email->setPlaceholderText(u"you@example.com"_s);
    m_email->setAccessibleName(u"Email address for our reply"_s);
    // A hint for input methods such as on-screen keyboards; it does not check what is typed.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // Each field goes in together with its caption, so the heights the pair works with include the
    // captions.
    m_pair = new FeedbackFieldPair(labelled(u"Your name"_s, u"Optional"_s, m_name),
                                   labelled(u"Reply email"_s, std::nullopt, m_email));
    column->addWidget(m_pair);

    m_subject = new FeedbackLineEdit;
    m_subject->setAccessibleName(u"Message subject"_s);
    column->addWidget(labelled(u"Subject"_s, std::nullopt, m_subject));

    auto* messageArea = new QVBoxLayout;
    messageArea->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->addWidget(makePlainLabel(u"Your message"_s, AppTypography::compactCaptionMedium(), VelmTheme::primaryText()));
    header->addStretch(1);
    QFont tabular = AppTypography::compactFootnote();
    // The system faces draw their figures at one width by default.
    m_counter = makePlainLabel({}, tabular, VelmTheme::secondaryText());
    header->addWidget(m_counter);
    messageArea->addLayout(header);
    m_hint = makeWrappingLabel({}, AppTypography::compactFootnote(), VelmTheme::secondaryText());
    messageArea->addWidget(m_hint);
    // The outer widget draws the panel; m_message is the text edit inside it, which has the focus
    // and the text.
    auto* editor = new FeedbackMessageEditor;
    m_message = editor->editor();
    m_message->setAccessibleName(u"Your message"_s);
    messageArea->addWidget(editor);

    auto* panel = new InsetPanel;
    auto* panelColumn = new QVBoxLayout(panel);
    panelColumn->setContentsMargins(12, 10, 12, 10);
    panelColumn->setSpacing(6);
    auto* switchRow = new QHBoxLayout;
    switchRow->setSpacing(8);
    m_appInfo = new VelmSwitch;
    m_appInfo->setAccessibleName(u"Include app & Linux versions"_s);
    switchRow->addWidget(m_appInfo);
    switchRow->addWidget(
        makePlainLabel(u"Include app & Linux versions"_s, AppTypography::compactCaption(), VelmTheme::primaryText()));
    switchRow->addStretch(1);
    panelColumn->addLayout(switchRow);
    m_preview = makePlainLabel({}, AppTypography::compactFootnote(), VelmTheme::secondaryText());
    panelColumn->addWidget(m_preview);
    m_privacy = makeWrappingLabel(u"Only the fields above and the selected version details are included."_s,
                                  AppTypography::compactFootnote(), VelmTheme::secondaryText());
    panelColumn->addWidget(m_privacy);
    messageArea->addWidget(panel);
    column->addLayout(messageArea);

    m_errorLine = messageLine(u"exclamationmark.circle"_s, VelmTheme::coral(), &m_errorText);
    // Tells assistive technology that this text is an alert and not an ordinary label.
    setAccessibleRole(m_errorText, QAccessible::AlertMessage);
    column->addWidget(m_errorLine);
    m_noticeLine = messageLine(u"checkmark.circle.fill"_s, VelmTheme::teal(), &m_noticeText);
    column->addWidget(m_noticeLine);

    auto* sendRow = new QHBoxLayout;
    sendRow->setSpacing(12);
    m_openDraft = new VelmButton(u"Open email draft"_s, VelmButton::Style::primary);
    m_openDraft->setSymbol(u"arrow.up.right"_s);
    sendRow->addWidget(m_openDraft);
    m_copy = new PlainSymbolButton({}, u"Copy message"_s, AppTypography::compactBody(), VelmTheme::secondaryText());
    sendRow->addWidget(m_copy);
    sendRow->addStretch(1);
    column->addLayout(sendRow);
    column->addWidget(makeWrappingLabel(u"Opens your email app with this message. You review and send it there."_s,
                                        AppTypography::compactFootnote(), VelmTheme::secondaryText()));

    // Without a support address there is no one to write to directly.
    m_directRow = new QWidget;
    m_directRow->setVisible(!form.supportAddress().isEmpty());
    auto* contact = new QHBoxLayout(m_directRow);
    contact->setContentsMargins(4, 0, 4, 0);
    contact->setSpacing(10);
    contact->addWidget(new ContactTile);
    auto* contactText = new QVBoxLayout;
    contactText->setSpacing(2);
    contactText->addWidget(
        makePlainLabel(u"Prefer to write directly?"_s, AppTypography::compactBodyMedium(), VelmTheme::primaryText()));
    // The address shown and the tooltip below are set once; render() does not touch them.
    m_address = makePlainLabel(form.supportAddress(), AppTypography::compactFootnote(), VelmTheme::secondaryText());
    m_address->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    contactText->addWidget(m_address);
    contact->addLayout(contactText);
    contact->addStretch(1);
    // The local variable keeps the concrete type needed for setMinimumFrame(); the member is a
    // plain QAbstractButton.
    auto* direct = new PlainSymbolButton(u"arrow.up.right"_s, {}, AppTypography::compactBody(), VelmTheme::teal());
    direct->setMinimumFrame({32, 28});
    direct->setToolTip(plainToolTip(u"Email "_s + form.supportAddress()));
    direct->setAccessibleName(u"Email Scrivla directly"_s);
    m_direct = direct;
    contact->addWidget(m_direct);
    page->addWidget(m_directRow);
    page->addStretch(1);

    // Qt chains only widgets that share a window, so this has to come after the fields have been
    // placed on the page.
    setTabOrder(m_name, m_email);
    setTabOrder(m_email, m_subject);
    setTabOrder(m_subject, m_message);

    connect(m_name, &QLineEdit::textChanged, this, [this](const QString& text) { m_form.setName(text); });
    connect(m_email, &QLineEdit::textChanged, this, [this](const QString& text) { m_form.setEmail(text); });
    connect(m_subject, &QLineEdit::textChanged, this, [this](const QString& text) { m_form.setSubject(text); });
    // The message passes through this object both ways, out by edited() and in by setText() in
    // render(), instead of by the editor's own signals.
    m_exactMessage = new ExactPlainText(m_message);
    connect(m_exactMessage, &ExactPlainText::edited, &m_form, &FeedbackFormModel::setMessage);
    connect(m_appInfo, &QAbstractButton::toggled, this, [this](bool on) { m_form.setIncludeAppInfo(on); });
    connect(m_openDraft, &QAbstractButton::clicked, &m_form, &FeedbackFormModel::openEmailDraft);
    connect(m_copy, &QAbstractButton::clicked, &m_form, &FeedbackFormModel::copyMessage);
    connect(m_direct, &QAbstractButton::clicked, this, &FeedbackContactView::openDirectContact);
    connect(&m_form, &FeedbackFormModel::changed, this, &FeedbackContactView::formChanged);
    // A hidden page does not react; showEvent() catches up when it is shown again.
    connect(&m_account, &AccountStore::changed, this, [this] {
        if (isVisible())
            prefillEmail();
    });

    m_picker->setTopic(m_form.topic(), false);
    // The first snapshot is the form as the page found it. The model outlives the page, so an
    // error or notice it still holds is shown by render() and stays until a field changes.
    m_seen = fields();
    render();
}

// A snapshot of what the user can edit. The error and the notice are left out, so a change in them
// alone does not count as an edit. The values must follow the order of the struct's members: four
// neighbours are QStrings, and swapping them would still compile.
FeedbackContactView::Fields FeedbackContactView::fields() const
{
    return Fields{m_form.topic(),   m_form.name(),    m_form.email(),
                  m_form.subject(), m_form.message(), m_form.includeAppInfo()};
}

// Runs at every showing, so an address the user has emptied is filled in again the next time the
// page appears.
void FeedbackContactView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    prefillEmail();
}

void FeedbackContactView::prefillEmail()
{
    // Only an exactly empty address: one blank is the user's.
    if (!m_form.email().isEmpty())
        return;
    // Signed out or without an address, the field stays empty. Filling it changes the form like
    // typing does, so formChanged() takes it as an edit.
    if (const std::optional<QString>& email = m_account.email(); email && !email->isEmpty())
        m_form.setEmail(*email);
}

// Tells edits from other changes by comparing snapshots. When only an error or notice was set, the
// six fields are equal and the message stays visible; one more letter in the subject makes them
// differ, and the message is cleared.
void FeedbackContactView::formChanged()
{
    const Fields now = fields();
    const bool edited = m_seen && now != *m_seen;
    const bool topicChanged = m_seen && now.topic != m_seen->topic;
    // Stored before the calls below, since clearing the messages can bring control back here
    // through the changed signal. The nested call then finds equal fields and clears nothing,
    // which ends the recursion.
    m_seen = now;
    if (topicChanged)
        m_picker->setTopic(now.topic, true);
    if (edited)
        m_form.clearMessages();
    render();
}

// Brings the widgets to the model's state; safe to repeat, as it adds nothing. A setText() or
// setChecked() that does change a widget fires its signal and hands the model the value it already
// has.
void FeedbackContactView::render()
{
    // Setting a field's own text again would move its cursor.
    if (m_name->text() != m_form.name())
        m_name->setText(m_form.name());
    if (m_email->text() != m_form.email())
        m_email->setText(m_form.email());
    if (m_subject->text() != m_form.subject())
        m_subject->setText(m_form.subject());
    m_exactMessage->setText(m_form.message());
    if (m_appInfo->isChecked() != m_form.includeAppInfo())
        m_appInfo->setChecked(m_form.includeAppInfo());
    if (m_picker->topic() != m_form.topic())
        m_picker->setTopic(m_form.topic(), false);

    m_subject->setPlaceholderText(subjectPlaceholder(m_form.topic()));
    m_hint->setText(messageHint(m_form.topic()));

    const QLocale locale;
    // QString::size() would count UTF-16 units, two for many a single emoji, so the length is
    // taken from graphemeCount() instead.
    const qsizetype count = text::graphemeCount(m_form.message());
    m_counter->setText(locale.toString(count) + u" / "_s + locale.toString(FeedbackMessage::messageLimit));
    QPalette counter = m_counter->palette();
    // A message exactly at the limit keeps the quiet colour; one more turns the counter coral.
    // Nothing here shortens the text.
    counter.setColor(QPalette::WindowText,
                     count > FeedbackMessage::messageLimit ? VelmTheme::coral() : VelmTheme::secondaryText());
    m_counter->setPalette(counter);

    m_preview->setVisible(m_form.includeAppInfo());
    // replace() works in place, hence the copy. The lines are joined into one: two lines A and B
    // read "A · B".
    m_preview->setText(QString(m_form.appInfoText()).replace(u'\n', u" · "_s));

    // The whole line is hidden, symbol included, so an absent message takes no room in the card.
    m_errorLine->setVisible(m_form.error().has_value());
    m_errorText->setText(m_form.error().value_or(QString()));
    // Set along with the text so that a screen reader does not announce an earlier message.
    m_errorText->setAccessibleName(m_errorText->text());
    m_noticeLine->setVisible(m_form.notice().has_value());
    m_noticeText->setText(m_form.notice().value_or(QString()));
    m_noticeText->setAccessibleName(m_noticeText->text());
}

void FeedbackContactView::openDirectContact()
{
    // Strict mode makes an address with characters not allowed in a URL invalid instead of
    // repairing it, and the click then does nothing.
    const QUrl url(u"mailto:"_s + m_form.supportAddress(), QUrl::StrictMode);
    if (!url.isValid())
        return;
    // The outcome is not looked at.
    m_form.workspace().openURL(url);
}

} // namespace scrivla
