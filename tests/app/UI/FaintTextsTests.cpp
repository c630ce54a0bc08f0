#include "tests/app/support/Contrast.h"
#include "tests/support/TestHelpers.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

namespace {

const QColor windowGround(17, 17, 19);
const QColor plate = QColor::fromRgbF(0.98f, 0.81f, 0.61f);

// A light rounded plate on the dark window with its title in `ink`: the
// window's ground shows at its corners, far from the plate.
class RoundedPlateButton final : public QAbstractButton {
public:
    RoundedPlateButton(const QString& title, QColor ink, QWidget* parent) : QAbstractButton(parent), m_ink(ink)
    {
        setText(title);
        QFont font = this->font();
        font.setPixelSize(20);
        font.setBold(true);
        setFont(font);
        resize(200, 44);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 14, 14);
        painter.fillPath(shape, plate);
        painter.setPen(m_ink);
        painter.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_ink;
};

// The grey standing nearest `ratio` from `ground`.
QColor greyAt(double ratio, const QColor& ground)
{
    QColor best(0, 0, 0);
    for (int level = 0; level < 256; ++level) {
        const QColor grey(level, level, level);
        if (std::abs(test::contrast(grey, ground) - ratio) < std::abs(test::contrast(best, ground) - ratio))
            best = grey;
    }
    return best;
}

} // namespace

// A title is measured by its own glyphs: on a rounded plate whose corners
// show the dark window, a faint title is still found faint, by the floor of
// its state: 4.5:1 enabled, 3:1 disabled. A label on the window is measured
// the same way.
TEST(FaintTexts, ATextBelowItsFloorIsFoundWhateverSurroundsIt)
{
    struct Case {
        const char* name;
        double ratio;
        bool enabled;
        bool faint;
    };
    const Case cases[] = {
        {"far", 12, true, false},       {"just enough", 4.8, true, false}, {"faint", 3.6, true, true},
        {"very faint", 1.8, true, true}, {"off, legible", 3.6, false, false}, {"off, faint", 2.4, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.setAutoFillBackground(true);
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, windowGround);
        window.setPalette(palette);
        window.resize(240, 140);
        const QColor ink = greyAt(c.ratio, plate);
        auto* button = new RoundedPlateButton(u"Continue"_s, ink, &window);
        button->move(20, 10);
        button->setEnabled(c.enabled);

        auto* label = new QLabel(u"Set up later"_s, &window);
        QFont font = label->font();
        font.setPixelSize(20);
        font.setBold(true);
        label->setFont(font);
        label->setGeometry(20, 80, 200, 40);
        label->setEnabled(c.enabled);
        QPalette labelPalette = label->palette();
        labelPalette.setColor(QPalette::WindowText, greyAt(c.ratio, windowGround));
        label->setPalette(labelPalette);
        window.show();
        test::processEvents();

        const test::PaintedText title = test::paintedText(window, *button);
        EXPECT_EQ(title.ground.name(), plate.name());
        EXPECT_NEAR(title.contrast(), test::contrast(ink, plate), 0.25);

        std::vector<QString> faint;
        for (const test::FaintText& text : test::faintTexts(window)) {
            EXPECT_EQ(text.floor, c.enabled ? test::textFloor : test::disabledTextFloor);
            faint.push_back(text.text);
        }
        if (c.faint)
            EXPECT_THAT(faint, ::testing::UnorderedElementsAre(u"Continue"_s, u"Set up later"_s));
        else
            EXPECT_THAT(faint, ::testing::IsEmpty());
    }
}
