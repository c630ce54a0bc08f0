/*
 * Edits the stored list of native languages in a window-modal dialog. render() draws rows, count
 * and button state from the PreferencesStore, once at the end of the constructor and again at each
 * `changed` signal. The row buttons and add() only write, through changeNativeLanguages, and leave
 * the redraw to that signal. openSearch() puts a NativeLanguageSearch in a popup whose callback
 * leads back to add(), which writes and then closes the popup. The members that render() fills
 * have to exist before its first call.
 */
#include "NativeLanguagesSheet.h"

#include "NativeLanguageSearch.h"
#include "NativeLanguagesView.h"

#include "Scrivla/Shell/PreferencesStore.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/CompactPreferencesComponents.h"
#include "Scrivla/UI/LayoutContents.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/NativePreferencePicker.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmButtonStyles.h"
#include "Scrivla/UI/VelmEnvironment.h"
#include "Scrivla/UI/VelmPageHeading.h"
#include "Scrivla/UI/VelmTheme.h"
#include "ScrivlaCore/Translation/TranslationLanguages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

// A rounded tile of `color` holding a centred child.
class Tile final : public QWidget {
public:
    Tile(QSize size, qreal radius, QColor fill, QWidget* content) : m_radius(radius), m_fill(std::move(fill))
    {
        setFixedSize(size);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // Adding the content to the layout makes it a child of the tile, which deletes it with
        // itself.
        layout->addWidget(content, 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_fill);
        painter.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }

private:
    qreal m_radius;
    QColor m_fill;
};

// "Default" on a teal capsule.
class DefaultBadge final : public QLabel {
public:
    DefaultBadge() : QLabel(u"Default"_s)
    {
        setTextFormat(Qt::PlainText);
        setFont(AppTypography::systemFont(9, QFont::Medium));
        QPalette palette = this->palette();
        palette.setColor(QPalette::WindowText, VelmTheme::teal());
        setPalette(palette);
        // The margins count in the label's size, so the capsule, drawn over the whole rectangle,
        // reaches 7 beyond the text at the sides and 2 above and below.
        setContentsMargins(7, 2, 7, 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        {
            // The inner block ends this painter before QLabel::paintEvent opens its own, since a
            // widget can have only one active painter at a time. The capsule has to come first, or
            // it would cover the text.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(VelmTheme::withOpacity(VelmTheme::teal(), 0.09));
            // Half the height makes the ends full half circles: a badge 16 high gets a radius of
            // 8.
            const qreal radius = height() / 2.0;
            painter.drawRoundedRect(QRectF(rect()), radius, radius);
        }
        QLabel::paintEvent(event);
    }
};

// The "Add language" control: plus, title, chevron, on glass.
class AddLanguageButton final : public QAbstractButton {
public:
    AddLanguageButton()
    {
        setText(u"Add language"_s);
        setAccessibleName(text());
        setFixedHeight(32);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFont(AppTypography::systemFont(11, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        new VelmButtonFocus(this, 9);
    }

    QSize sizeHint() const override { return {200, 32}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // QAbstractButton draws nothing by itself, so the disabled look has to come from here.
        // render() disables the button when the list is full.
        painter.setOpacity(isEnabled() ? 1.0 : 0.45);
        VelmGlassControl::paint(painter, QRectF(rect()), 9, this, false, false);
        const QColor teal = VelmTheme::teal();
        SymbolImage::paint(painter, QRectF(12, (height() - 10) / 2.0, 10, 10), u"plus"_s, teal);
        painter.setPen(teal);
        painter.setFont(font());
        // The text starts at 28, after the margin of 12, the plus of 10 and a gap of 6. In a
        // button 440 wide it may run to 408, which keeps it off the chevron at 419.
        painter.drawText(QRect(12 + 10 + 6, 0, width() - 60, height()), Qt::AlignLeading | Qt::AlignVCenter, text());
        SymbolImage::paint(painter, QRectF(width() - 12 - 9, (height() - 9) / 2.0, 9, 9), u"chevron.down"_s, teal);
    }
};

} // namespace

// Each language counts 52: the row's 51 from render() and 1 for the line between rows. Three
// languages give 156; four or more give 208, and the rest is reached by scrolling. The minimum is
// taken before the cast, so a large count cannot overflow the int.
int NativeLanguagesSheet::listHeight(qsizetype count)
{
    return count == 0 ? 84 : 52 * static_cast<int>(std::min<qsizetype>(count, 4));
}

// A code shorter than two characters is used whole. Codes with the same beginning share a badge,
// so it is not a key: "pt-BR" and "pt-PT" both give "PT".
QString NativeLanguagesSheet::badge(const QString& code)
{
    return code.left(2).toUpper();
}

NativeLanguagesSheet::NativeLanguagesSheet(PreferencesStore& preferences, AppTypography& typography, QWidget* parent)
    : QDialog(parent), m_preferences(preferences)
{
    // Blocks input to the parent window and its ancestors, not to the application's other windows.
    setWindowModality(Qt::WindowModal);
    setWindowTitle(u"Native languages"_s);
    QPalette palette = VelmTheme::darkPalette();
    palette.setColor(QPalette::Window, VelmTheme::opaqueWindow());
    palette.setColor(QPalette::Highlight, VelmTheme::coral());
    setPalette(palette);
    setAutoFillBackground(true);
    setFont(AppTypography::systemFont(12));
    VelmChromeKey::set(this, true);
    VelmControlSize::set(this, ControlSize::small);
    setFixedWidth(sheetWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(20, 20, 20, 20);
    header->setSpacing(12);
    header->addWidget(new Tile({36, 36}, 10, VelmTheme::withOpacity(VelmTheme::teal(), 0.10),
                               makeSymbolLabel(u"translate"_s, 18, VelmTheme::teal())));
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(makePlainLabel(u"Native languages"_s, typography.font(AppTypography::Weight::semibold, 20),
                                     VelmTheme::primaryText()));
    titles->addWidget(
        makePlainLabel(u"For reading and translation"_s, AppTypography::systemFont(10), VelmTheme::secondaryText()));
    header->addLayout(titles);
    header->addStretch(1);
    auto* done = new VelmButton(u"Done"_s);
    new VelmButtonFocus(done, 10);
    m_done = done;
    header->addWidget(done);
    column->addLayout(header);
    column->addWidget(makeHairline());

    auto* body = new QVBoxLayout;
    body->setContentsMargins(20, 20, 20, 20);
    body->setSpacing(12);
    body->addWidget(makeWrappingLabel(
        u"Replies follow the conversation’s language. Your default is used when translating for you."_s,
        AppTypography::systemFont(10), VelmTheme::secondaryText()));
    auto* headingRow = new QHBoxLayout;
    QFont heading = AppTypography::systemFont(9, QFont::Medium);
    heading.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    headingRow->addWidget(makePlainLabel(u"YOUR LANGUAGES"_s, heading, VelmTheme::secondaryText()));
    headingRow->addStretch(1);
    // Left empty here; render() writes the count.
    m_count = makePlainLabel({}, AppTypography::systemFont(9, QFont::Medium), VelmTheme::secondaryText());
    headingRow->addWidget(m_count);
    body->addLayout(headingRow);

    auto* card = new VelmGlassCard(12, false);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 0);
    m_list = new QScrollArea;
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setWidgetResizable(true);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setAutoFillBackground(false);
    m_list->viewport()->setAutoFillBackground(false);
    auto* listContent = new QWidget;
    listContent->setAutoFillBackground(false);
    m_rows = new QVBoxLayout(listContent);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(0);
    // Keeps the rows together at the top instead of spreading them over spare height.
    m_rows->setAlignment(Qt::AlignTop);
    m_list->setWidget(listContent);
    cardLayout->addWidget(m_list);
    body->addWidget(card);

    m_add = new AddLanguageButton;
    body->addWidget(m_add);
    auto* footer = new QHBoxLayout;
    footer->setSpacing(4);
    footer->addWidget(makeSymbolLabel(u"checkmark.circle"_s, 9, VelmTheme::secondaryText()));
    footer->addWidget(
        makePlainLabel(u"Saved automatically on this computer"_s, AppTypography::systemFont(9), VelmTheme::secondaryText()));
    footer->addStretch(1);
    body->addLayout(footer);
    column->addLayout(body);

    // Closing by reject loses nothing, as each change is already stored when it is made. Escape
    // takes the same way through QDialog.
    connect(m_done, &QAbstractButton::clicked, this, &QDialog::reject);
    connect(m_add, &QAbstractButton::clicked, this, &NativeLanguagesSheet::openSearch);
    // With the sheet as receiver, the connection ends when the sheet is destroyed. The store is
    // held by reference and has to outlive the sheet.
    connect(&preferences, &PreferencesStore::changed, this, &NativeLanguagesSheet::render);
    render();
}

// The layout also holds the separating lines and, for an empty list, the notice. Only language
// rows carry the "languageCode" property, so a new kind of row needs it to be found here.
QList<QWidget*> NativeLanguagesSheet::rows() const
{
    QList<QWidget*> rows;
    for (int index = 0; index < m_rows->count(); ++index)
        if (QWidget* widget = m_rows->itemAt(index)->widget(); widget && widget->property("languageCode").isValid())
            rows.append(widget);
    return rows;
}

void NativeLanguagesSheet::openSearch()
{
    // One popup at a time. The QPointer turns null by itself when the popup is destroyed, so
    // nothing has to reset it.
    if (m_popup)
        return;
    auto* popup = new QFrame(this, Qt::Popup);
    // Closing destroys the popup together with the search inside it, which clears m_search as
    // well. The next opening starts with a new search and an empty field.
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setPalette(palette());
    popup->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(popup);
    layout->setContentsMargins(0, 0, 0, 0);
    // The languages already chosen are read once, at opening, and left out of the search. The
    // popup closes after a pick, so the next one starts from the new list.
    m_search = new NativeLanguageSearch(m_preferences.value().nativeLanguages(),
                                        [this](const QString& code) { add(code); });
    layout->addWidget(m_search);
    // The size has to be settled before the move, which centres by the popup's width.
    popup->adjustSize();
    const QPoint below = m_add->mapToGlobal(QPoint(0, m_add->height()));
    // Centred under the button with a gap of 4: for a button 440 wide and a popup of 290, the left
    // edge moves 75 to the right.
    popup->move(below.x() + (m_add->width() - popup->width()) / 2, below.y() + 4);
    m_popup = popup;
    popup->show();
}

void NativeLanguagesSheet::add(const QString& code)
{
    // Capturing by reference is enough, because changeNativeLanguages runs the function before it
    // returns. The rows follow through the store's signal, not from here.
    changeNativeLanguages(m_preferences, [&code](ReplyPreferences& value) { value.addNativeLanguage(code); });
    // A refused add closes the popup too.
    if (m_popup)
        m_popup->close();
}

// Rebuilds all rows from the store instead of patching them, so order, default badge and
// separators follow from the list alone.
void NativeLanguagesSheet::render()
{
    discardLayoutContents(m_rows);
    const QStringList codes = m_preferences.value().nativeLanguages();
    m_count->setText(QString::number(codes.size()) + u" of 20"_s);
    // Enabled again by the next render() once a removal brings the list below the maximum.
    m_add->setEnabled(codes.size() < ReplyPreferences::maximumNativeLanguages);
    m_list->setFixedHeight(listHeight(codes.size()));

    if (codes.isEmpty()) {
        auto* empty = new QWidget;
        // The same 84 as listHeight(0), so the notice fills the card without a scroll bar.
        empty->setFixedHeight(84);
        auto* layout = new QVBoxLayout(empty);
        layout->setAlignment(Qt::AlignCenter);
        auto* title = makePlainLabel(u"No languages selected"_s, AppTypography::systemFont(12, QFont::Medium),
                                     VelmTheme::primaryText());
        title->setAlignment(Qt::AlignCenter);
        auto* detail = makePlainLabel(u"Add a language you comfortably read and write."_s,
                                      AppTypography::systemFont(10), VelmTheme::secondaryText());
        detail->setAlignment(Qt::AlignCenter);
        layout->addWidget(title);
        layout->addWidget(detail);
        m_rows->addWidget(empty);
        // This branch returns early, so it has to fit the dialog to its content itself.
        adjustSize();
        return;
    }

    for (const QString& code : codes) {
        const QString name = TranslationLanguages::name(code);
        auto* row = new QWidget;
        // Marks the widget as a language row for rows().
        row->setProperty("languageCode", code);
        row->setFixedHeight(51);
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(12, 0, 12, 0);
        layout->setSpacing(10);
        auto* badgeLabel = makePlainLabel(badge(code), AppTypography::systemFont(10, QFont::DemiBold), VelmTheme::teal());
        badgeLabel->setObjectName(u"badge"_s);
        layout->addWidget(new Tile({30, 30}, 8, VelmTheme::withOpacity(VelmTheme::teal(), 0.08), badgeLabel));
        auto* nameLabel = makePlainLabel(name, AppTypography::systemFont(12, QFont::Medium), VelmTheme::primaryText());
        nameLabel->setObjectName(u"name"_s);
        nameLabel->setToolTip(plainToolTip(name));
        layout->addWidget(nameLabel);
        layout->addStretch(1);
        // The first code in the list is the translation default: it gets the badge, and the others
        // get the button to take its place. The test is by value and relies on a code occurring
        // once.
        if (code == codes.first()) {
            layout->addWidget(new DefaultBadge);
        } else {
            auto* makeDefault = new PlainSymbolButton({}, u"Make default"_s, AppTypography::systemFont(10),
                                                      VelmTheme::secondaryText());
            makeDefault->setToolTip(plainToolTip(u"Use "_s + name + u" when translating for you"_s));
            new VelmButtonFocus(makeDefault, 4);
            // `code` is copied into the handler because `codes` ends with this call, long before a
            // click.
            connect(makeDefault, &QAbstractButton::clicked, this, [this, code] {
                changeNativeLanguages(m_preferences,
                                      [&code](ReplyPreferences& value) { value.setTranslationDefault(code); });
            });
            layout->addWidget(makeDefault);
        }
        auto* remove = new PlainSymbolButton(u"xmark"_s, {}, AppTypography::systemFont(9, QFont::Medium),
                                             VelmTheme::secondaryText());
        remove->setMinimumFrame({24, 24});
        // The button shows only a symbol, so its accessible name has to say which language it
        // removes.
        remove->setAccessibleName(u"Remove "_s + name);
        remove->setToolTip(plainToolTip(u"Remove "_s + name));
        new VelmButtonFocus(remove, 6);
        connect(remove, &QAbstractButton::clicked, this, [this, code] {
            changeNativeLanguages(m_preferences, [&code](ReplyPreferences& value) { value.removeNativeLanguage(code); });
        });
        layout->addWidget(remove);
        m_rows->addWidget(row);
        // A line goes between rows but not after the last: three languages get two lines, one gets
        // none.
        if (code != codes.last())
            m_rows->addWidget(makeHairline(54));
    }
    // As high as the content, 480 wide.
    adjustSize();
}

} // namespace scrivla
