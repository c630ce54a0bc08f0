/*
 * Checks that a wrapping label inside a resizable scroll area is measured at the width it really
 * gets, so that a short text brings up no needless scroll bar.
 */
#include "Scrivla/UI/VelmPageHeading.h"

#include "Scrivla/UI/AppTypography.h"
#include "Scrivla/UI/VelmTheme.h"

#include "tests/support/TestHelpers.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace scrivla;
using namespace Qt::Literals::StringLiterals;

TEST(WrappingLabel, AScrollAreaShowsItsBarOnlyWhenTheTextOverflows)
{
    // Wrapped at the narrowest width either text is taller than the area.
    for (const int sentences : {8, 200}) {
        QScrollArea area;
        // Lets the area fit the body to its viewport, so the label wraps at the real width and not
        // at its narrowest.
        area.setWidgetResizable(true);
        area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* body = new QWidget;
        auto* column = new QVBoxLayout(body);
        QLabel* label = makeWrappingLabel(QString(u"Replies follow the conversation’s language. "_s).repeated(sentences),
                                          AppTypography::systemFont(12), VelmTheme::primaryText());
        column->addWidget(label);
        // Takes up the spare height below a short text.
        column->addStretch(1);
        area.setWidget(body);
        area.resize(600, 300);
        area.show();
        // The bar's visibility is settled by layout passes that run from the event loop.
        test::processEvents();
        EXPECT_EQ(area.verticalScrollBar()->isVisible(), sentences == 200) << sentences;
        // Never less than one line high.
        EXPECT_GE(label->minimumSizeHint().height(), label->fontMetrics().height()) << sentences;
    }
}
