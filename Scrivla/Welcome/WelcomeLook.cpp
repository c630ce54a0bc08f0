/*
 * Supplies the welcome's colours, fonts, labels and margin-free columns, and the small widgets
 * made from them. The header and the feature row only arrange labels, while the box and the icon
 * tile paint themselves. The box paints from whatever its setters stored last, and each setter
 * schedules the repaint. Labels get their colour through the palette, the link through a style
 * sheet.
 */
#include "WelcomeLook.h"

#include "Platform/Workspace/Workspace.h"
#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/SymbolImage.h"
#include "Scrivla/UI/VelmTheme.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace scrivla {

namespace WelcomeLook {

// Created at the first call and kept for the rest of the program, so callers may hold on to the
// reference. The two grounds below work the same way.
const QColor& cream()
{
    static const QColor color = QColor::fromRgbF(0.98f, 0.81f, 0.61f);
    return color;
}

const QColor& windowBackground()
{
    static const QColor color = QColor::fromRgbF(0.065f, 0.065f, 0.065f);
    return color;
}

const QColor& columnBackground()
{
    static const QColor color = QColor::fromRgbF(0.065f, 0.068f, 0.075f);
    return color;
}

QFont font(qreal size, QFont::Weight weight, qreal tracking)
{
    QFont result = AppTypography::systemFont(size, weight);
    // Zero tracking leaves the font's own spacing setting untouched instead of replacing it with
    // an absolute one.
    if (tracking != 0)
        result.setLetterSpacing(QFont::AbsoluteSpacing, tracking);
    return result;
}

// Starts from the widget's current palette so that its other roles survive. Three roles are set
// because labels draw with WindowText, buttons with ButtonText and text fields with Text.
void setTextColor(QWidget* widget, const QColor& color)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::ButtonText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

// HexArgb keeps the alpha, which the default colour name would drop: white with alpha 153 becomes
// #99ffffff.
QString textButtonStyle(const QColor& color)
{
    return QStringLiteral("QPushButton { border: none; padding: 0; text-align: left; color: %1; }"
                          "QPushButton:disabled { color: %2; }")
        .arg(color.name(QColor::HexArgb), VelmTheme::tertiaryText().name(QColor::HexArgb));
}

// Installs the layout on `widget`, which must not have one yet, since Qt refuses a second.
QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QLabel* label(const QString& text, const QFont& font, const QColor& color, bool wraps, QWidget* parent)
{
    auto* result = new QLabel(parent);
    // Set before the text, so that characters such as < or & are shown as they are and never read
    // as markup.
    result->setTextFormat(Qt::PlainText);
    result->setText(text);
    result->setFont(font);
    result->setWordWrap(wraps);
    setTextColor(result, color);
    return result;
}

} // namespace WelcomeLook

WelcomeBox::WelcomeBox(QColor fill, qreal radius, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_radius(radius)
{
}

void WelcomeBox::setFill(QColor fill)
{
    m_fill = std::move(fill);
    update();
}

// Stops take precedence over the fill for as long as the list is not empty; passing an empty list
// brings the fill colour back.
void WelcomeBox::setGradient(QGradientStops stops, qreal opacity)
{
    m_gradient = std::move(stops);
    m_gradientOpacity = opacity;
    update();
}

void WelcomeBox::setBorder(QColor border)
{
    m_border = std::move(border);
    update();
}

void WelcomeBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), m_radius, m_radius);
    if (m_gradient.isEmpty()) {
        painter.fillPath(path, m_fill);
    } else {
        painter.setOpacity(m_gradientOpacity);
        painter.fillPath(path, VelmTheme::diagonalGradient(QRectF(rect()), m_gradient));
        // Restored so that the gradient's opacity does not also fade the border, which carries its
        // own alpha.
        painter.setOpacity(1);
    }
    if (m_border.alpha() > 0) {
        QPainterPath edge;
        // A pen of width 1 covers half a unit on either side of its path. Moved in by 0.5, the
        // stroke runs from 0 to 1 inside the edge and is not clipped; the radius shrinks by the
        // same 0.5 to keep the corners parallel.
        edge.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius - 0.5, m_radius - 0.5);
        painter.setPen(QPen(m_border, 1));
        painter.drawPath(edge);
    }
}

WelcomeStepHeader::WelcomeStepHeader(const QString& title, const QString& subtitle, AppTypography& typography,
                                     QWidget* parent)
    : QWidget(parent)
{
    QVBoxLayout* layout = WelcomeLook::column(this, 12);
    // The typography is used only here to make the title font; no reference to it is kept.
    QFont titleFont = typography.font(AppTypography::Weight::semibold, 30);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.35);
    m_title = WelcomeLook::label(title, titleFont, Qt::white, true, this);
    m_subtitle = WelcomeLook::label(subtitle, WelcomeLook::font(13), VelmTheme::white(0.6), true, this);
    layout->addWidget(m_title);
    layout->addWidget(m_subtitle);
}

WelcomeFeatureIcon::WelcomeFeatureIcon(QString symbol, QWidget* parent) : QWidget(parent), m_symbol(std::move(symbol))
{
    setFixedSize(38, 38);
}

void WelcomeFeatureIcon::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath tile;
    tile.addRoundedRect(QRectF(rect()), 11, 11);
    painter.fillPath(tile, VelmTheme::white(0.055));
    // Centred in the tile: (38 - 18) / 2 = 10 on each side.
    SymbolImage::paint(painter, QRectF(10, 10, 18, 18), m_symbol, WelcomeLook::cream());
}

WelcomeFeatureRow::WelcomeFeatureRow(const QString& symbol, const QString& title, const QString& detail,
                                     QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(15);
    // Aligned to the top so that the tile stays beside the title when the detail wraps onto more
    // lines.
    row->addWidget(new WelcomeFeatureIcon(symbol, this), 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(5);
    m_title = WelcomeLook::label(title, WelcomeLook::font(14, QFont::Medium), Qt::white, true, this);
    m_detail = WelcomeLook::label(detail, WelcomeLook::font(12), VelmTheme::white(0.55), true, this);
    text->addWidget(m_title);
    text->addWidget(m_detail);
    // The stretch gives the text all the width the tile leaves.
    row->addLayout(text, 1);
}

WelcomeLink::WelcomeLink(const QString& title, std::optional<QUrl> url, platform::Workspace& workspace,
                         QWidget* parent)
    : QPushButton(title, parent)
{
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    setFont(WelcomeLook::font(11));
    setStyleSheet(WelcomeLook::textButtonStyle(WelcomeLook::cream()));
    // Without an address the button stays visible but disabled, and no click handler is connected,
    // so the optional is read only when it holds a value.
    setEnabled(url.has_value());
    // The address is copied into the handler, but the workspace is held by reference and must
    // outlive the link.
    if (url)
        connect(this, &QPushButton::clicked, this, [&workspace, address = *url] { workspace.openURL(address); });
}

} // namespace scrivla
