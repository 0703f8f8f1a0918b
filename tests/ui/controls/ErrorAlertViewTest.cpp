// The failure overlay: its buttons' titles and actions, the card's placement, and clicks kept away from
// the window underneath.
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <vector>

#include "ControlsTestSupport.h"
#include "ui/alerts/ErrorAlertView.h"
#include "ui/base/PlainLabel.h"

using namespace zv;

// Runs a real ErrorAlertView over an 800 by 600 window and checks what its buttons report, where
// its card lies and how long the overlay lives. The fixture supplies a shown window, a content
// widget that serves as the overlay's parent, and a small file whose presence decides the second
// button's title. A test makes an overlay with view(), places it with showInView() and then
// presses buttons or resizes the parent. A pressed overlay hides at once but is freed only when
// the deferred deletes are delivered, so the tests send those events themselves.
struct ErrorAlertViewTest : ::testing::Test {
    QTemporaryDir dir;
    QWidget window;
    QWidget *content = new QWidget(&window);
    QString partial;
    ErrorAlertViewTest()
    {
        window.resize(800, 600);
        content->setGeometry(0, 0, 800, 600);
        window.show();
        partial = dir.filePath("partial.mp4");
        QFile f(partial);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        // The local QFile is closed when the constructor ends, so the bytes are on disk before a
        // test body runs.
        f.write("moov");
    }
    // The destructor body runs before the members go, so overlays still waiting for deletion are
    // freed while window and content exist.
    ~ErrorAlertViewTest() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
};

TEST_F(ErrorAlertViewTest, ButtonsReportTheirActionOnceThenTheOverlayGoes)
{
    // The second title is checked in every row, whichever button is pressed: the last row presses
    // the first button and still expects "Save", as its file exists.
    struct Case {
        const char *name;
        QUrl url;
        bool second; // press the second button (else "Record again")
        QString secondTitle;
        int action;
    } cases[] = {
        {"existing file, save", QUrl::fromLocalFile(partial), true, "Save", ErrorAlertActionSave},
        {"missing file, done", QUrl::fromLocalFile(dir.filePath("gone.mp4")), true, "Done", ErrorAlertActionDone},
        {"no file, done", QUrl(), true, "Done", ErrorAlertActionDone},
        {"existing file, record again", QUrl::fromLocalFile(partial), false, "Save", ErrorAlertActionRetry},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The QPointer turns null when the overlay is destroyed, which is how the end of the loop
        // sees that it was freed.
        QPointer<ErrorAlertView> overlay = ErrorAlertView::view();
        EXPECT_EQ(overlay->saveBtn()->text(), "Done"); // until a file is given
        overlay->setAlertTitle("The camera was disconnected.");
        overlay->setFileURL(c.url);
        overlay->showInView(content);
        std::vector<int> actions;
        overlay->setHander([&](int action) { actions.push_back(action); });
        EXPECT_EQ(overlay->saveBtn()->text(), c.secondTitle);
        EXPECT_EQ(overlay->retryBtn()->text(), "Record again");
        EXPECT_EQ(overlay->alertTitleLbl()->text(), "The camera was disconnected.");
        EXPECT_TRUE(overlay->isVisible());

        QPushButton *button = c.second ? overlay->saveBtn() : overlay->retryBtn();
        QTest::mouseClick(button, Qt::LeftButton);
        QTest::mouseClick(button, Qt::LeftButton); // a second press before the overlay is freed
        EXPECT_EQ(actions, std::vector<int>{c.action});
        EXPECT_FALSE(overlay->isVisible());
        // No event loop runs here, so the deferred delete would stay pending without this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(overlay.isNull());
    }
}

TEST_F(ErrorAlertViewTest, CardKeepsItsSizeCentredOrShrinksToTheView)
{
    ErrorAlertView *overlay = ErrorAlertView::view();
    // The expected size is read before the overlay is placed, while no parent can have shrunk the
    // card.
    const QSizeF card = overlay->initSize();
    overlay->showInView(content);
    EXPECT_EQ(overlay->geometry(), content->rect());
    EXPECT_EQ(QSizeF(overlay->contentCV()->size()), card);
    EXPECT_EQ(overlay->contentCV()->geometry().center(), content->rect().center());

    content->resize(300, 150); // smaller than the card: the card shrinks to it, the overlay follows
    EXPECT_EQ(overlay->geometry(), QRect(0, 0, 300, 150));
    EXPECT_EQ(overlay->contentCV()->geometry(), QRect(0, 0, 300, 150));
    // A narrower card keeps its message and both buttons inside it, the buttons centred side by side.
    for (const int width : {300, 390, 419}) {
        content->resize(width, 400);
        const QRect inside = overlay->contentCV()->rect();
        const QRect retry = overlay->retryBtn()->geometry(), save = overlay->saveBtn()->geometry();
        EXPECT_TRUE(inside.contains(overlay->alertTitleLbl()->geometry())) << width;
        EXPECT_TRUE(inside.contains(retry) && inside.contains(save)) << width;
        EXPECT_LT(retry.right(), save.left()) << width;
        // The gap left of the first button is compared with the gap right of the second. One pixel
        // of difference is allowed because an odd remainder cannot be split evenly.
        EXPECT_LE(std::abs(retry.left() - (inside.right() - save.right())), 1) << width;
    }

    // The free space is halved on each axis: (1000 - 420) / 2 = 290 and (500 - 230) / 2 = 135.
    // Each axis is limited alone, so in the second check the width drops to 400 at x = 0 while the
    // height stays 230.
    EXPECT_EQ(kit::errorCardFrame(QRectF(0, 0, 1000, 500), QSizeF(420, 230)), QRectF(290, 135, 420, 230));
    EXPECT_EQ(kit::errorCardFrame(QRectF(0, 0, 400, 500), QSizeF(420, 230)), QRectF(0, 135, 400, 230));
}

TEST_F(ErrorAlertViewTest, ClicksOnTheDimmedBackgroundReachNothingUnderneath)
{
    auto *under = new QPushButton("under", content);
    under->setGeometry(10, 10, 100, 40);
    under->show();
    int underClicks = 0;
    QObject::connect(under, &QPushButton::clicked, [&] { ++underClicks; });
    int actions = 0;
    ErrorAlertView *overlay = ErrorAlertView::view();
    overlay->setHander([&](int) { ++actions; });
    overlay->showInView(content);

    // QTest sends a click to the widget it is given, so the topmost child at this point has to be
    // looked up first. The point lies within the button's 10..110 by 10..50 area, so without the
    // overlay the button itself would be found.
    QWidget *target = content->childAt(30, 30); // what a click there reaches now
    ASSERT_NE(target, nullptr);
    EXPECT_NE(target, under);
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(content, QPoint(30, 30)));
    EXPECT_EQ(underClicks, 0);
    EXPECT_EQ(actions, 0);
    EXPECT_TRUE(overlay->isVisible());
}

TEST_F(ErrorAlertViewTest, HanderThatFreesTheWindowDoesNotCrashTheOverlay)
{
    for (bool byClick : {false, true}) {
        SCOPED_TRACE(byClick ? "clicked" : "action called");
        // The window is on the heap because the handler deletes it in the middle of the call.
        auto *owner = new QWidget;
        owner->resize(500, 400);
        owner->show();
        QPointer<ErrorAlertView> overlay = ErrorAlertView::view();
        overlay->showInView(owner);
        int calls = 0;
        overlay->setHander([&](int action) {
            ++calls;
            EXPECT_EQ(action, ErrorAlertActionDone);
            // The overlay is a child of this window, so it is destroyed while the call that ran
            // the handler is still on the stack. Nothing after the handler may touch the overlay's
            // members.
            delete owner; // the window ends itself for "Done"
        });
        if (byClick)
            QTest::mouseClick(overlay->saveBtn(), Qt::LeftButton);
        else
            overlay->saveAction();
        EXPECT_EQ(calls, 1);
        // No deferred deletes are sent here: the overlay went at once, together with its parent.
        EXPECT_TRUE(overlay.isNull());
    }
}
