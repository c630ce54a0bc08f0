#pragma once
// The settings window's card pieces: a titled section around any content, the
// card edge every settings card draws, and the overview's count tile.

#include "GlassAppearance.h"

#include <QAbstractButton>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace scrivla {

class AppTypography;
class VelmOverlay;

// A card's edge on any widget: with chrome, the glass card (radius 12, not
// emphasized) under the content and its border over it; without, a faint
// 1-point border over the content. Lives as a child of its target.
class SettingsCardChrome final : public QObject {
    Q_OBJECT

public:
    // Without a fixed value the chrome flag is read from the target's tree.
    explicit SettingsCardChrome(QWidget* target, std::optional<bool> chrome = std::nullopt);

    bool chrome() const;
    // The card fill under the content (transparent without chrome) and the
    // border over it.
    GlassSurface surface() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* m_target;
    std::optional<bool> m_chrome;
};

// A titled card: the title, the subtitle when there is one (no empty line
// when there is none), then the content. Its chrome flag comes from the
// widget tree, set by the settings window.
class SettingsSection final : public QWidget {
    Q_OBJECT

public:
    SettingsSection(const QString& title, std::optional<QString> subtitle, QWidget* content, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    void setTitle(const QString& title);
    // Null without a subtitle.
    QLabel* subtitleLabel() const { return m_subtitle; }
    void setSubtitle(const std::optional<QString>& subtitle);
    QWidget* content() const { return m_content; }
    // Clear with chrome, the primary colour at 3.5 % without.
    QColor fill() const;
    const SettingsCardChrome* cardChrome() const { return m_chrome; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title;
    QLabel* m_subtitle = nullptr;
    QVBoxLayout* m_header;
    QWidget* m_content;
    SettingsCardChrome* m_chrome;
};

// One count on the overview: the value and its caption side by side when they
// fit, else stacked; the value shrinks to 70 % and the caption to 85 % before
// either is cut. On a glass card of radius 12, at least 62 high.
class OverviewMetricLabel final : public QWidget {
    Q_OBJECT

public:
    struct Arrangement {
        bool row = true;
        qreal valueSize = 20;
        qreal captionSize = 10;
        QString value;
        QString caption;
    };

    OverviewMetricLabel(const QString& value, const QString& label, const QString& icon, AppTypography& typography,
                        QWidget* parent = nullptr);

    const QString& value() const { return m_value; }
    void setValue(const QString& value);
    const QString& label() const { return m_label; }
    // A caption that follows its value's count ("1 Reply drafted").
    void setLabel(const QString& label);

    // How the texts are set in a tile `width` wide.
    Arrangement arrangement(int width) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void setTexts(const QString& value, const QString& label);
    QFont valueFont(qreal size) const;
    QFont captionFont(qreal size) const;

    QString m_value;
    QString m_label;
    QString m_icon;
    QFont m_valueFont;
};

// A count tile that is a button without chrome: the whole tile takes the
// click. Its tooltip and accessible name are the caller's; the tile inside is
// not read out on its own.
class OverviewMetricButton final : public QAbstractButton {
    Q_OBJECT

public:
    OverviewMetricButton(const QString& value, const QString& label, const QString& icon, AppTypography& typography,
                         QWidget* parent = nullptr);

    OverviewMetricLabel* tile() const { return m_tile; }
    void setValue(const QString& value);
    void setLabel(const QString& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    OverviewMetricLabel* m_tile;
};

} // namespace scrivla
