#pragma once
// The heading that opens the settings and feature pages: the title in the
// display face and a secondary subtitle that wraps instead of truncating.

#include <QWidget>

class QLabel;

namespace scrivla {

class AppTypography;

class VelmPageHeading final : public QWidget {
    Q_OBJECT

public:
    VelmPageHeading(const QString& title, const QString& subtitle, AppTypography& typography, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QLabel* subtitleLabel() const { return m_subtitle; }

private:
    QLabel* m_title;
    QLabel* m_subtitle;
};

// A label for text that may come from outside the program: never rich text.
QLabel* makePlainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);
// The same, wrapping: it asks for the width of its text on one line and
// wraps, growing in height, only when it gets less.
QLabel* makeWrappingLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent = nullptr);

} // namespace scrivla
