// The progress panel's title and bar for any progress value.
#include <QProgressBar>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

#include "ui/alerts/ExportProgressPanel.h"
#include "ui/base/PlainLabel.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

using namespace zv;

// Checks the export panel first alone and then as a sheet over a window. Alone, it is fed
// ordinary, out-of-range and non-finite progress values, and its title and bar must agree with the
// clamped value. As a sheet it becomes a child of the window and blocks closing, clicks and keys
// until endSheet(). The caller owns the panel in both tests and frees it.
TEST(ExportProgressPanel, TitleAndBarForAnyProgress)
{
    std::unique_ptr<ExportProgressPanel> panel(ExportProgressPanel::panel());
    EXPECT_EQ(panel->progress(), 0.0f); // a new panel shows 0
    EXPECT_EQ(panel->progressIndicator()->value(), 0);
    panel->setTitleString("Process Video...");
    EXPECT_EQ(panel->titleLbl()->text(), "Process Video...(0%)");

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The title shows whole percents, rounded, while the bar counts thousandths: 0.996 gives 100%
    // but a bar of 996, and 0.004 gives 0% but a bar of 4. NaN counts as 0 and infinity as 1.
    struct Case {
        float progress;
        const char *title;
        int bar;
    } cases[] = {
        {0.5f, "Process Video...(50%)", 500}, {0.42f, "Process Video...(42%)", 420},
        {1.7f, "Process Video...(100%)", 1000}, {-0.2f, "Process Video...(0%)", 0},
        {0.004f, "Process Video...(0%)", 4}, {0.996f, "Process Video...(100%)", 996},
        {nan, "Process Video...(0%)", 0}, {std::numeric_limits<float>::infinity(), "Process Video...(100%)", 1000},
    };
    for (const Case &c : cases) {
        panel->setProgress(c.progress);
        EXPECT_EQ(panel->titleLbl()->text(), c.title) << c.progress;
        EXPECT_EQ(panel->progressIndicator()->value(), c.bar) << c.progress;
        // NaN fails both comparisons, so these checks also show that it is not stored as the
        // progress.
        EXPECT_GE(panel->progress(), 0.0f);
        EXPECT_LE(panel->progress(), 1.0f);
    }
    // A new title keeps the progress.
    panel->setProgress(0.25f);
    panel->setTitleString("Export to MP4");
    EXPECT_EQ(panel->titleLbl()->text(), "Export to MP4(25%)");
    // The percentage is added for display only; the stored title stays bare.
    EXPECT_EQ(panel->titleString(), "Export to MP4");
}

// As a sheet the panel lies inside its window at the top centre, moves and resizes with it, and holds the
// window: the window cannot be closed and its clicks and keys go nowhere until the sheet ends.
TEST(ExportProgressPanel, AsASheetItHoldsItsWindow)
{
    // Qt passes a mouse or key event that a child ignores on to its parent, so these counts also
    // catch input that the covering widget lets through.
    struct Window : QWidget {
        int clicks = 0, keys = 0;
        void mousePressEvent(QMouseEvent *) override { ++clicks; }
        void keyPressEvent(QKeyEvent *) override { ++keys; }
    } window;
    window.setFocusPolicy(Qt::StrongFocus);
    window.resize(800, 500);
    window.show();
    auto *panel = ExportProgressPanel::panel();
    panel->beginSheetModalForWindow(&window);
    EXPECT_FALSE(panel->isWindow()) << "a window of its own can be closed or lost behind the player";
    EXPECT_EQ(panel->parentWidget(), &window);
    EXPECT_EQ(panel->geometry().topLeft(), QPoint((800 - panel->width()) / 2, 0));
    // No event loop runs between the resize and the check, so the panel must move within the
    // resize itself.
    window.resize(1000, 600);
    EXPECT_EQ(panel->x(), (1000 - panel->width()) / 2);
    EXPECT_FALSE(window.close());
    EXPECT_TRUE(window.isVisible());

    // The window has no children of its own, so a widget found here was put there by the sheet.
    QWidget *under = window.childAt(QPoint(20, 300));
    ASSERT_TRUE(under) << "the veil covers the window";
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(20, 300), QPointF(20, 300), Qt::LeftButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(under, &press);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Space, {});
    QCoreApplication::sendEvent(under, &key);
    EXPECT_EQ(window.clicks, 0);
    EXPECT_EQ(window.keys, 0);

    panel->endSheet();
    EXPECT_FALSE(panel->isVisible());
    // Hidden children are skipped by childAt(), so null means that nothing visible covers the
    // window any more.
    EXPECT_EQ(window.childAt(QPoint(20, 300)), nullptr);
    EXPECT_TRUE(window.close());
    // Ending the sheet hides the panel but does not free it.
    delete panel;
}
