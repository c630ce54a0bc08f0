/*
 * Joins a frameless line edit and a clear button into one field and paints the rounded box behind
 * them. Typing and the clear button both update the button's visibility and then emit edited,
 * while setText updates the button but emits nothing. The line edit holds the text; no second copy
 * is kept here.
 */
#include "LibrarySearchBox.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/PlainSymbolButton.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

namespace scrivla {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qreal radius = 9;

} // namespace

LibrarySearchBox::LibrarySearchBox(QWidget* parent) : QWidget(parent)
{
    setFixedHeight(boxHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 0, 8, 0);
    row->setSpacing(7);
    row->addWidget(makeSymbolLabel(u"magnifyingglass"_s, 12, VelmTheme::secondaryText(), this), 0, Qt::AlignVCenter);

    m_field = new QLineEdit(this);
    m_field->setFrame(false);
    m_field->setPlaceholderText(u"Search captures and documents"_s);
    m_field->setAccessibleName(u"Search library"_s);
    m_field->setFont(AppTypography::systemFont(12));
    QPalette palette = m_field->palette();
    // The edit's own background would cover the fill drawn in paintEvent.
    palette.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(palette);
    // textEdited reports the user's changes and not those made by setText or clear, which keeps
    // setText silent.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        refresh();
        Q_EMIT edited(text);
    });
    row->addWidget(m_field, 1);

    m_clear = new PlainSymbolButton(u"xmark.circle.fill"_s, QString(), AppTypography::systemFont(12),
                                    VelmTheme::secondaryText(), this);
    m_clear->setAccessibleName(u"Clear search"_s);
    // Clearing in code does not raise textEdited, so the handler emits the empty text itself.
    connect(m_clear, &QAbstractButton::clicked, this, [this] {
        m_field->clear();
        refresh();
        Q_EMIT edited(QString());
    });
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    refresh();
}

QString LibrarySearchBox::text() const
{
    return m_field->text();
}

void LibrarySearchBox::setText(const QString& text)
{
    // Setting an equal text would still move the cursor to the end and drop the undo history.
    if (m_field->text() != text)
        m_field->setText(text);
    refresh();
}

void LibrarySearchBox::refresh()
{
    // Any character, a space included, offers the clear button.
    m_clear->setVisible(!m_field->text().isEmpty());
}

void LibrarySearchBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(rect());
    QPainterPath shape;
    shape.addRoundedRect(bounds, radius, radius);
    painter.fillPath(shape, VelmTheme::white(0.05));
    strokeInnerBorder(painter, bounds, radius, VelmTheme::white(0.08));
}

} // namespace scrivla
