#pragma once
// Two small badges: a capsule label with a coloured dot, and a rounded tile
// around an icon (one of the program's four badge images, or a symbol).

#include <QColor>
#include <QWidget>

namespace scrivla {

class VelmBadge final : public QWidget {
    Q_OBJECT

public:
    VelmBadge(const QString& text, const QColor& color, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QColor m_color;
};

class VelmIconBadge final : public QWidget {
    Q_OBJECT

public:
    VelmIconBadge(const QString& icon, const QColor& color, QWidget* parent = nullptr);

    const QString& icon() const { return m_icon; }
    const QColor& color() const { return m_color; }
    void setIcon(const QString& icon, const QColor& color);

    static bool isBadgeImage(const QString& icon);
    // Where the icon is drawn inside the 28 × 28 tile: 16 × 16 for a badge
    // image, 14 × 14 for a symbol.
    static QRectF iconRect(const QString& icon);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QColor m_color;
};

} // namespace scrivla
