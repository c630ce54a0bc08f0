#include "Scrivla/UI/VelmFieldStyle.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/GlassAppearance.h"
#include "Scrivla/UI/GrowingTextField.h"
#include "Scrivla/UI/VelmTheme.h"

#include "tests/support/TestHelpers.h"

#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

// The field's own painting alone, over nothing.
QImage paintedAlone(QWidget& field)
{
    QImage image(field.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    field.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

} // namespace

// A one-line field, a growing one and the window around them: each on the
// glass control background with rounded corners, its text inset.
TEST(VelmFieldStyle, FieldsGetTheRoundedControlBackgroundAndTheirTextInset)
{
    QWidget window;
    window.setPalette(VelmTheme::darkPalette());
    auto* column = new QVBoxLayout(&window);
    auto* line = new QLineEdit;
    line->setFont(AppTypography::systemFont(12));
    auto* growing = new GrowingTextField(1, 3);
    growing->setFont(AppTypography::systemFont(12));
    column->addWidget(line);
    column->addWidget(growing);
    VelmFieldStyle::apply(line);
    VelmFieldStyle::apply(growing);
    VelmFieldStyle::apply(line);
    window.resize(320, 200);
    window.show();
    test::processEvents();

    const GlassSurface surface = VelmGlassControl::surface(line, false, false);
    ASSERT_GT(surface.fill.alpha(), 0);
    for (QWidget* field : std::initializer_list<QWidget*>{line, growing}) {
        SCOPED_TRACE(field->metaObject()->className());
        ASSERT_NE(VelmFieldStyle::of(field), nullptr);
        EXPECT_EQ(field->findChildren<VelmFieldStyle*>().size(), 1) << "applied once, whatever the calls";
        const QImage image = paintedAlone(*field);
        const int right = image.width() - 1;
        const int bottom = image.height() - 1;
        // Rounded: the corners stay clear; the edges and the inside are filled.
        for (const QPoint corner : {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom)})
            EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
        for (const QPoint edge : {QPoint(right / 2, 0), QPoint(0, bottom / 2), QPoint(right / 2, bottom)})
            EXPECT_GT(qAlpha(image.pixel(edge)), 0) << edge.x() << "," << edge.y();
        // Inside, the fill alone (premultiplied, so within a step).
        const QColor inside = image.pixelColor(right / 2, bottom / 2);
        for (const auto& [shown, wanted] : {std::pair(inside.red(), surface.fill.red()),
                                            std::pair(inside.green(), surface.fill.green()),
                                            std::pair(inside.blue(), surface.fill.blue()),
                                            std::pair(inside.alpha(), surface.fill.alpha())})
            EXPECT_NEAR(shown, wanted, 3);
    }

    // A one-line field is at least 32 tall; a growing one fits its lines.
    EXPECT_GE(line->height(), VelmFieldStyle::minimumHeight);
    // The text's place: 10 in from the left, 8 below the top.
    EXPECT_NEAR(line->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(), VelmFieldStyle::inset.left(), 2);
    const int margin = int(growing->document()->documentMargin());
    EXPECT_EQ(growing->viewport()->geometry().topLeft() + QPoint(margin, margin),
              QPoint(VelmFieldStyle::inset.left(), VelmFieldStyle::inset.top()));
    // The growing field still fits its lines, the inset counted.
    growing->setPlainText(u"First line.\nSecond line."_s);
    test::processEvents();
    EXPECT_EQ(growing->visibleLines(), 2);
    EXPECT_EQ(growing->verticalScrollBar()->maximum(), 0);
}

// A one-line field and a growing field showing one line stand equally tall
// in one font, their text inset alike above and below, and never under the
// kit's least height.
TEST(VelmFieldStyle, OneLineFieldsOfEitherKindStandEquallyTall)
{
    for (const qreal size : {10.0, 11.0, 12.0, 13.0, 15.0}) {
        SCOPED_TRACE(size);
        QWidget window;
        window.setPalette(VelmTheme::darkPalette());
        window.setFont(AppTypography::systemFont(size));
        auto* column = new QVBoxLayout(&window);
        auto* line = new QLineEdit;
        auto* growing = new GrowingTextField(1, 3);
        VelmFieldStyle::apply(line);
        VelmFieldStyle::apply(growing);
        column->addWidget(line);
        column->addWidget(growing);
        column->addStretch(1);
        window.resize(320, 240);
        window.show();
        test::processEvents();
        EXPECT_EQ(growing->visibleLines(), 1);
        EXPECT_EQ(line->height(), growing->height());
        EXPECT_GE(line->height(), VelmFieldStyle::minimumHeight);
        // The growing field's line, as tall as the kit's inset leaves it.
        const int margin = int(growing->document()->documentMargin());
        const int lineTop = growing->viewport()->geometry().top() + margin;
        EXPECT_GE(growing->height() - lineTop - QFontMetrics(growing->font()).height(), VelmFieldStyle::inset.bottom());
    }
}
