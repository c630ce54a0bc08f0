/*
 * Finds SVG files by name and renders them into images at the pixel size needed. SymbolImage looks
 * names up in a table that leads to an Adwaita icon on the system or to a built-in resource, and
 * tints the result; NamedImage accepts a fixed list of built-in pictures and tints them on
 * request. Both go through renderSvg(), and their paint() methods draw the result with
 * paintImage(). A name that leads to no usable file ends as a null image, and nothing is drawn.
 */
#include "SymbolImage.h"

#include <QFileInfo>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QStandardPaths>
#include <QSvgRenderer>

namespace scrivla {

namespace {

// Symbol name → Adwaita symbolic icon ("context/name"), or ":" + our own.
const QHash<QString, QString>& symbolTable()
{
    // Built once, on the first call. Several names may share an icon, as "clock" and
    // "clock.arrow.circlepath" do. A new entry needs either a context and icon name without the
    // "-symbolic.svg" ending, or a colon and the name of a file among the built-in symbols.
    static const QHash<QString, QString> table{
        {QStringLiteral("arrow.clockwise"), QStringLiteral("actions/view-refresh")},
        {QStringLiteral("arrow.right"), QStringLiteral("actions/go-next")},
        {QStringLiteral("arrow.turn.down.left"), QStringLiteral(":arrow.turn.down.left")},
        {QStringLiteral("arrow.up.right"), QStringLiteral(":arrow.up.right")},
        {QStringLiteral("arrow.up.right.square"), QStringLiteral(":arrow.up.right.square")},
        {QStringLiteral("arrowshape.turn.up.left"), QStringLiteral("actions/mail-reply-sender")},
        {QStringLiteral("bell"), QStringLiteral(":bell")},
        {QStringLiteral("books.vertical"), QStringLiteral("legacy/accessories-dictionary")},
        {QStringLiteral("bubble.left"), QStringLiteral(":bubble.left")},
        {QStringLiteral("bubble.left.and.bubble.right"), QStringLiteral("actions/chat-message-new")},
        {QStringLiteral("bubble.left.and.text.bubble.right"), QStringLiteral("actions/chat-message-new")},
        {QStringLiteral("checkmark"), QStringLiteral("actions/object-select")},
        {QStringLiteral("checklist"), QStringLiteral("actions/view-list-bullet")},
        {QStringLiteral("checkmark.circle"), QStringLiteral(":checkmark.circle")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("emblems/emblem-ok")},
        {QStringLiteral("checkmark.shield"), QStringLiteral("status/security-high")},
        {QStringLiteral("chevron.down"), QStringLiteral("ui/pan-down")},
        {QStringLiteral("chevron.right"), QStringLiteral("ui/pan-end")},
        {QStringLiteral("circle"), QStringLiteral(":circle")},
        {QStringLiteral("clock"), QStringLiteral("actions/document-open-recent")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("actions/document-open-recent")},
        {QStringLiteral("cloud"), QStringLiteral("status/weather-overcast")},
        {QStringLiteral("command"), QStringLiteral(":command")},
        {QStringLiteral("cpu"), QStringLiteral(":cpu")},
        {QStringLiteral("cursorarrow.click"), QStringLiteral("devices/input-mouse")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("devices/computer")},
        {QStringLiteral("doc.on.doc"), QStringLiteral("actions/edit-copy")},
        {QStringLiteral("doc.richtext"), QStringLiteral("mimetypes/x-office-document")},
        {QStringLiteral("doc.text"), QStringLiteral("mimetypes/text-x-generic")},
        {QStringLiteral("doc.text.magnifyingglass"), QStringLiteral("actions/edit-find")},
        {QStringLiteral("doc.viewfinder"), QStringLiteral("devices/scanner")},
        {QStringLiteral("ellipsis"), QStringLiteral("actions/view-more-horizontal")},
        {QStringLiteral("envelope"), QStringLiteral("status/mail-unread")},
        {QStringLiteral("envelope.badge"), QStringLiteral("actions/mail-message-new")},
        {QStringLiteral("exclamationmark.bubble"), QStringLiteral(":exclamationmark.bubble")},
        {QStringLiteral("exclamationmark.circle"), QStringLiteral(":exclamationmark.circle")},
        {QStringLiteral("exclamationmark.triangle"), QStringLiteral("status/dialog-warning")},
        {QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("status/dialog-warning")},
        {QStringLiteral("eye"), QStringLiteral("actions/view-reveal")},
        {QStringLiteral("gearshape"), QStringLiteral("emblems/emblem-system")},
        {QStringLiteral("globe"), QStringLiteral("legacy/web-browser")},
        {QStringLiteral("hand.raised"), QStringLiteral(":hand.raised")},
        {QStringLiteral("hand.tap"), QStringLiteral("devices/input-touchpad")},
        {QStringLiteral("info.circle"), QStringLiteral("actions/help-about")},
        {QStringLiteral("keyboard"), QStringLiteral("devices/input-keyboard")},
        {QStringLiteral("ladybug"), QStringLiteral(":ladybug")},
        {QStringLiteral("line.3.horizontal.decrease"), QStringLiteral("actions/view-sort-descending")},
        {QStringLiteral("lock.doc"), QStringLiteral(":lock.doc")},
        {QStringLiteral("lock.open"), QStringLiteral("status/changes-allow")},
        {QStringLiteral("lock.shield"), QStringLiteral("status/security-high")},
        {QStringLiteral("magnifyingglass"), QStringLiteral("actions/system-search")},
        {QStringLiteral("menubar.rectangle"), QStringLiteral("ui/focus-top-bar")},
        {QStringLiteral("minus.circle"), QStringLiteral("actions/list-remove")},
        {QStringLiteral("paperclip"), QStringLiteral("status/mail-attachment")},
        {QStringLiteral("person.crop.circle"), QStringLiteral(":person.crop.circle")},
        {QStringLiteral("person.crop.circle.badge.exclamationmark"), QStringLiteral("status/avatar-default")},
        {QStringLiteral("person.crop.circle.fill"), QStringLiteral(":person.crop.circle.fill")},
        {QStringLiteral("photo"), QStringLiteral("mimetypes/image-x-generic")},
        {QStringLiteral("plus"), QStringLiteral("actions/list-add")},
        {QStringLiteral("return"), QStringLiteral(":arrow.turn.down.left")},
        {QStringLiteral("slider.horizontal.3"), QStringLiteral(":slider.horizontal.3")},
        {QStringLiteral("sparkles"), QStringLiteral(":sparkles")},
        {QStringLiteral("square.and.pencil"), QStringLiteral("actions/document-edit")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("actions/view-grid")},
        {QStringLiteral("square.stack.3d.up"), QStringLiteral("actions/view-paged")},
        {QStringLiteral("stop.fill"), QStringLiteral("actions/media-playback-stop")},
        {QStringLiteral("text.bubble"), QStringLiteral("actions/chat-message-new")},
        {QStringLiteral("text.cursor"), QStringLiteral("actions/insert-text")},
        {QStringLiteral("text.magnifyingglass"), QStringLiteral("actions/edit-find")},
        {QStringLiteral("touchid"), QStringLiteral("devices/auth-fingerprint")},
        {QStringLiteral("translate"), QStringLiteral("legacy/preferences-desktop-locale")},
        {QStringLiteral("trash"), QStringLiteral("places/user-trash")},
        {QStringLiteral("tray"), QStringLiteral("places/folder-download")},
        {QStringLiteral("tray.and.arrow.down"), QStringLiteral("actions/document-save")},
        {QStringLiteral("viewfinder"), QStringLiteral("legacy/applets-screenshooter")},
        {QStringLiteral("waveform"), QStringLiteral(":waveform")},
        {QStringLiteral("xmark"), QStringLiteral("ui/window-close")},
        {QStringLiteral("xmark.circle"), QStringLiteral("actions/edit-clear")},
        {QStringLiteral("xmark.circle.fill"), QStringLiteral("actions/edit-clear")},
    };
    return table;
}

// The names NamedImage accepts. Each is also the resource's file name without ".svg", so the
// spelling and case must match.
const QStringList& namedImages()
{
    static const QStringList names{QStringLiteral("ScrivlaIcon"),      QStringLiteral("ScrivlaWordmark"),
                                   QStringLiteral("TovinEngineIcon"),  QStringLiteral("WritingStyleIcon"),
                                   QStringLiteral("TimeSavedIcon"),    QStringLiteral("ReferencesIcon"),
                                   QStringLiteral("PreDraftIcon"),     QStringLiteral("LibraryIcon")};
    return names;
}

// Gives a null image for an empty path, a size with a side of zero or less, or a file that does
// not parse. Each call reads and parses the file again, as nothing is cached here.
QImage renderSvg(const QString& path, QSizeF size, std::optional<QColor> tint, qreal devicePixelRatio)
{
    if (path.isEmpty() || size.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return {};
    // Without this the drawing would be stretched to fill the box. A square drawing in a 20 by 10
    // box is drawn 10 by 10, and the rest stays transparent.
    renderer.setAspectRatioMode(Qt::KeepAspectRatio);
    // Rounds to whole pixels: 11 by 11 at a ratio of 1.5 is 16.5, which becomes 17 by 17. A size
    // that rounds to 0 is raised to 1, since an image without pixels could not be painted on.
    const QSize pixels = (size * devicePixelRatio).toSize().expandedTo(QSize(1, 1));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels. They would show around the drawing, and the tint below
    // depends on the alpha found here.
    image.fill(Qt::transparent);
    {
        // The scope ends the painter before the image is changed further and returned.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
        if (tint) {
            // SourceIn puts the tint in place of the drawing's colours and keeps its shape by
            // multiplying the alphas: a pixel at 0.5 under a tint at 0.8 ends at 0.4. Transparent
            // pixels stay transparent.
            painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
            painter.fillRect(image.rect(), *tint);
        }
    }
    // Set after drawing, because a painter on an image with a ratio counts in logical units, and
    // the target rectangle above, given in pixels, would come out too large.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

// Scales the image to fill `rect`, which evens out the rounding to whole pixels in renderSvg().
void paintImage(QPainter& painter, const QRectF& rect, const QImage& image)
{
    if (!image.isNull())
        painter.drawImage(rect, image);
}

} // namespace

// "bell" has the entry ":bell" and gives ":/scrivla/symbols/bell.svg". "trash" gives
// "icons/Adwaita/scalable/places/user-trash-symbolic.svg", looked for in the system's data
// directories. An unknown name gives an empty path.
QString SymbolImage::path(const QString& name)
{
    const QString entry = symbolTable().value(name);
    if (entry.isEmpty())
        return {};
    if (entry.startsWith(QLatin1Char(':')))
        return QStringLiteral(":/scrivla/symbols/") + entry.mid(1) + QStringLiteral(".svg");
    // Empty when no data directory holds the file, so on a system without the icon the symbol is
    // left out rather than reported.
    return QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                  QStringLiteral("icons/Adwaita/scalable/") + entry + QStringLiteral("-symbolic.svg"));
}

QImage SymbolImage::render(const QString& name, QSizeF size, const QColor& tint, qreal devicePixelRatio)
{
    return renderSvg(path(name), size, tint, devicePixelRatio);
}

void SymbolImage::paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& tint)
{
    // The painter must be active, since its device gives the pixel ratio. Rendering at that ratio
    // keeps the symbol sharp on high-density screens.
    paintImage(painter, rect, render(name, rect.size(), tint, painter.device()->devicePixelRatioF()));
}

QString NamedImage::path(const QString& name)
{
    // Checked before the path is built, so a name outside the list cannot reach another resource.
    if (!namedImages().contains(name))
        return {};
    return QStringLiteral(":/scrivla/images/") + name + QStringLiteral(".svg");
}

// Without a tint the picture keeps its own colours.
QImage NamedImage::render(const QString& name, QSizeF size, std::optional<QColor> tint, qreal devicePixelRatio)
{
    return renderSvg(path(name), size, tint, devicePixelRatio);
}

void NamedImage::paint(QPainter& painter, const QRectF& rect, const QString& name, std::optional<QColor> tint)
{
    paintImage(painter, rect, render(name, rect.size(), tint, painter.device()->devicePixelRatioF()));
}

// Without a parent the caller owns the label.
QLabel* makeSymbolLabel(const QString& name, qreal side, const QColor& tint, QWidget* parent)
{
    auto* label = new QLabel(parent);
    setSymbolLabel(label, name, side, tint);
    return label;
}

// Can be called again on the same label to swap its symbol, size or tint.
void setSymbolLabel(QLabel* label, const QString& name, qreal side, const QColor& tint)
{
    // There is no painter here to ask for a ratio, so a fixed one is used: a side of 14 is
    // rendered as 28 by 28 pixels and shown at 14.
    constexpr qreal ratio = 2;
    QPixmap pixmap = QPixmap::fromImage(SymbolImage::render(name, QSizeF(side, side), tint, ratio));
    pixmap.setDevicePixelRatio(ratio);
    label->setPixmap(pixmap);
    // Set even when the symbol was not found, so the label keeps its place in the layout. A
    // fractional side is rounded, 12.5 to 13.
    label->setFixedSize(QSizeF(side, side).toSize());
}

} // namespace scrivla
