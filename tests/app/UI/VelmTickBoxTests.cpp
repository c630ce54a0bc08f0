#include "Scrivla/UI/VelmTheme.h"
#include "Scrivla/UI/VelmTickBox.h"

#include "tests/app/support/Contrast.h"

#include <QHBoxLayout>
#include <QImage>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

using namespace scrivla;

namespace {

using test::contrast;

// An emphasized glass card over the dark window, as the settings pages and
// the welcome lay their tick boxes on it.
QColor cardColor()
{
    const QColor window = VelmTheme::opaqueWindow();
    const double alpha = 0.065;
    return QColor::fromRgbF(float(window.redF() * (1 - alpha) + alpha), float(window.greenF() * (1 - alpha) + alpha),
                            float(window.blueF() * (1 - alpha) + alpha));
}

struct Shown {
    QImage image;
    QRect indicator;
};

Shown showOnCard(Qt::CheckState state, bool enabled = true)
{
    QWidget card;
    card.setPalette(VelmTheme::darkPalette());
    card.setAutoFillBackground(true);
    QPalette ground = card.palette();
    ground.setColor(QPalette::Window, cardColor());
    card.setPalette(ground);
    auto* layout = new QHBoxLayout(&card);
    auto* box = new VelmTickBox(QStringLiteral("Work"), &card);
    box->setTristate(state == Qt::PartiallyChecked);
    box->setCheckState(state);
    box->setEnabled(enabled);
    layout->addWidget(box);
    card.resize(200, 40);
    card.show();
    QStyleOptionButton option;
    option.initFrom(box);
    const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, box);
    return {card.grab().toImage(), indicator.translated(box->pos())};
}

double strongestContrast(const Shown& shown, const QColor& against)
{
    double strongest = 1;
    for (int y = shown.indicator.top(); y <= shown.indicator.bottom(); ++y)
        for (int x = shown.indicator.left(); x <= shown.indicator.right(); ++x)
            strongest = std::max(strongest, contrast(shown.image.pixelColor(x, y), against));
    return strongest;
}

} // namespace

// An unticked box must be seen on the card: its frame stands at least 3:1
// against it (the desktop style's own frame came to about 1.1:1).
TEST(VelmTickBox, AnUntickedBoxStandsOutOnADarkCard)
{
    const Shown unticked = showOnCard(Qt::Unchecked);
    ASSERT_FALSE(unticked.indicator.isEmpty());
    EXPECT_GE(strongestContrast(unticked, cardColor()), 3.0);
    // Its inside stays the card's, so ticked and unticked read apart.
    const QColor middle = unticked.image.pixelColor(unticked.indicator.center());
    EXPECT_LT(contrast(middle, cardColor()), 1.5);

    // Even disabled it is still there to be seen.
    EXPECT_GE(strongestContrast(showOnCard(Qt::Unchecked, false), cardColor()), 2.0);
}

TEST(VelmTickBox, ATickedOrMixedBoxIsFilledWithTheAccent)
{
    for (const Qt::CheckState state : {Qt::Checked, Qt::PartiallyChecked}) {
        SCOPED_TRACE(int(state));
        const Shown shown = showOnCard(state);
        // A corner pixel inside the rounded frame: the teal fill.
        const QColor inside = shown.image.pixelColor(shown.indicator.left() + 3, shown.indicator.top() + 3);
        EXPECT_LT(contrast(inside, VelmTheme::teal()), 1.2);
        // The mark in the dark label colour crosses the middle.
        EXPECT_GE(strongestContrast(shown, VelmTheme::teal()), 4.5);
    }
}
