// The Video/Audio tab switch.
#include "app/SRMenuView.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace zv;

// The view starts on tab 0, so the row order matters: 1 moves the indicator away, 0 brings it
// back, and 5 must then be stored as 1. Had 5 been ignored, the index would still be 0 and the
// last row would fail.
TEST(SRMenuView, SelectionMovesTheIndicatorAndDimsTheOtherTab)
{
    SRMenuView view;
    EXPECT_EQ(view.indexOfSelected(), 0u);
    struct Row {
        unsigned input, stored;
    };
    for (const Row r : {Row{1, 1}, Row{0, 0}, Row{5, 1}}) {
        SCOPED_TRACE(r.input);
        view.setIndexOfSelected(r.input);
        EXPECT_EQ(view.indexOfSelected(), r.stored);
        QWidget *chosen = r.stored == 0 ? view.item01 : view.item02;
        QWidget *other = r.stored == 0 ? view.item02 : view.item01;
        // Centres are compared because the indicator and a tab may differ in width. Positions are
        // whole pixels, so an odd difference leaves half a pixel: 21 wide under a tab 40 wide at 0
        // gives 19.5 or 20.5 against 20.
        const double indicatorCentre = view.indicatorView->x() + view.indicatorView->width() / 2.0;
        EXPECT_NEAR(indicatorCentre, chosen->x() + chosen->width() / 2.0, 0.5);
        EXPECT_DOUBLE_EQ(SRMenuView::alphaOf(chosen), 1.0);
        EXPECT_DOUBLE_EQ(SRMenuView::alphaOf(other), 0.5);
    }
}

TEST(SRMenuView, OnlyAClickTellsTheHandlerEvenOnTheChosenTab)
{
    SRMenuView view;
    std::vector<unsigned> told;
    view.menuHander = [&](unsigned i) { told.push_back(i); };
    // Selecting from code stays silent, so the list holds clicks alone.
    view.setIndexOfSelected(1);
    EXPECT_TRUE(told.empty());
    view.itemBtn02->click();
    view.itemBtn02->click();
    view.itemBtn01->click();
    EXPECT_EQ(told, (std::vector<unsigned>{1, 1, 0}));
    EXPECT_EQ(view.indexOfSelected(), 0u);
}

TEST(SRMenuView, TabsAreAsWideAsTheirTitlesTenPointsApart)
{
    SRMenuView view;
    EXPECT_EQ(view.item01->x(), 0);
    EXPECT_EQ(view.item02->x(), view.item01->x() + view.item01->width() + 10);
    EXPECT_GE(view.item01->width(), view.titleLbl01->sizeHint().width() - 2);
    EXPECT_EQ(view.titleLbl01->text(), QStringLiteral("Video"));
    EXPECT_EQ(view.titleLbl02->text(), QStringLiteral("Audio"));
}
