// The kit's shared base: the frame conversion, the fake measurer, the pop-up watcher, plain labels, the
// one-open slot and the compiled-in images.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

#include "ui/base/KitGeometry.h"
#include "ui/base/KitImages.h"
#include "ui/base/OpenSlot.h"
#include "ui/base/OutsideClickWatcher.h"
#include "ui/base/PlainLabel.h"
#include "ui/base/TextMeasurer.h"

using namespace zv::kit;

// Flipping gives y = reference - y - height, since the edge that was the top becomes the bottom:
// 100 - 0 - 20 = 80. The same formula leads back, so one function serves both directions.
TEST(KitGeometry, FlipTableIsItsOwnInverse)
{
    struct Case {
        QRectF in;
        qreal reference;
        QRectF out;
    } cases[] = {
        {{0, 0, 10, 20}, 100, {0, 80, 10, 20}},      // bottom edge <-> top edge
        {{5, 80, 10, 20}, 100, {5, 0, 10, 20}},
        {{1920, 0, 1920, 1080}, 1080, {1920, 0, 1920, 1080}}, // a full screen stays put
        {{3, -50, 4, 10}, 0, {3, 40, 4, 10}},        // frames below the reference
    };
    for (const Case &c : cases) {
        EXPECT_EQ(flipRect(c.in, c.reference), c.out);
        EXPECT_EQ(flipRect(c.out, c.reference), c.in);
    }
    // A point has no height to subtract, so it is simply 100 - 30 = 70.
    EXPECT_EQ(flipPoint({7, 30}, 100), QPointF(7, 70));
}

// The width is that of the longest line and the height is lines times line height. With a bound of
// 35, five characters of 7 fit, so ten make two lines of 16. Empty text measures 0 by 0, not one
// line high.
TEST(TextMeasurer, FixedWidthFakeWrapsByCharacters)
{
    FixedWidthMeasurer fake; // 14 px: 7 wide, 16 high; 12 px: 6 wide, 14 high
    // The fonts are named locals because the table stores pointers to them.
    const QFont f14 = kitFont(14), f12 = kitFont(12);
    struct Case {
        QString text;
        const QFont *font;
        qreal maxWidth;
        QSizeF size;
    } cases[] = {
        {"", &f14, 100, {0, 0}},
        {"abcd", &f14, 100, {28, 16}},
        {"abcd", &f12, 100, {24, 14}},
        {"abcdefghij", &f14, 35, {35, 32}}, // 5 per line, two lines
        {"ab\nabc", &f14, 100, {21, 32}},
        {"abc", &f14, 1, {7, 48}},          // at least one character per line
    };
    for (const Case &c : cases)
        EXPECT_EQ(fake.sizeOf(c.text, *c.font, c.maxWidth), c.size) << c.text.toStdString();

    {
        // The inner braces end the guard's life early, so the lines after them can check that the
        // former measurer is back.
        ScopedTextMeasurer use(fake);
        EXPECT_EQ(&textMeasurer(), &fake);
    }
    EXPECT_NE(&textMeasurer(), &fake);
    // Real widths depend on the installed fonts, so the test asks only for a positive one.
    EXPECT_GT(textMeasurer().sizeOf("abcd", f14, 400).width(), 0);
    EXPECT_EQ(kitFont(12).pixelSize(), 12);
}

namespace {

// Sets up a window with an ignored anchor and an ordinary button, plus a separate pop-up with one
// row. The callback counts closes and hides the pop-up itself.
struct WatcherFixture : ::testing::Test {
    void SetUp() override
    {
        owner = std::make_unique<QWidget>();
        owner->setGeometry(100, 100, 300, 200);
        anchor = new QPushButton("anchor", owner.get());
        anchor->setGeometry(10, 10, 80, 30);
        other = new QPushButton("other", owner.get());
        other->setGeometry(150, 10, 80, 30);
        owner->show();
        popup = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        // The pop-up starts at x 600 and the owner ends at x 400, so no point on the screen
        // belongs to both.
        popup->setGeometry(600, 100, 100, 100);
        inner = new QPushButton("row", popup.get());
        inner->setGeometry(0, 0, 100, 30);
        watcher = new OutsideClickWatcher(popup.get(), [this] {
            ++closes;
            popup->hide();
        });
        watcher->setIgnoredWidget(anchor);
        popup->show();
        // Lets pending show events run before the first click is sent.
        QApplication::processEvents();
    }
    std::unique_ptr<QWidget> owner, popup;
    QPushButton *anchor = nullptr, *other = nullptr, *inner = nullptr;
    OutsideClickWatcher *watcher = nullptr;
    int closes = 0;
};

} // namespace

TEST_F(WatcherFixture, ClosesOnceOnAClickElsewhereInTheApplication)
{
    // Clicks inside the pop-up or on the ignored anchor do not count as outside. Leaving the
    // anchor out lets it toggle the pop-up itself.
    QTest::mouseClick(inner, Qt::LeftButton);
    QTest::mouseClick(anchor, Qt::LeftButton);
    EXPECT_EQ(closes, 0);
    EXPECT_TRUE(popup->isVisible());
    // The right button does not close, even outside.
    QTest::mouseClick(other, Qt::RightButton);
    EXPECT_EQ(closes, 0);

    QTest::mouseClick(other, Qt::LeftButton);
    EXPECT_EQ(closes, 1);
    QTest::mouseClick(other, Qt::LeftButton); // hidden pop-ups are left alone
    EXPECT_EQ(closes, 1);
}

// The clicks go to the native window instead of a widget, so the watcher has to find the widget at
// that position itself.
TEST_F(WatcherFixture, JudgesClicksDeliveredThroughTheWindowByTheWidgetUnderThePointer)
{
    QWindow *window = owner->windowHandle();
    // The anchor is a direct child of the window's widget, so its geometry is already in window
    // coordinates.
    QTest::mouseClick(window, Qt::LeftButton, {}, anchor->geometry().center());
    // The row is 30 high, so (50, 50) hits the bare area of the pop-up, which still counts as
    // inside.
    QTest::mouseClick(popup->windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(closes, 0);
    QTest::mouseClick(window, Qt::LeftButton, {}, other->geometry().center());
    EXPECT_EQ(closes, 1);
}

TEST_F(WatcherFixture, ClosesOnEscapeAndOnLosingTheFocus)
{
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key goes to a button in the other window, so Escape works without the pop-up having the
    // focus.
    QApplication::sendEvent(other, &escape);
    EXPECT_EQ(closes, 1);

    // Escape hid the pop-up and hidden ones are ignored, so it must be shown again before the next
    // checks.
    popup->show();
    QKeyEvent letter(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QApplication::sendEvent(other, &letter);
    EXPECT_EQ(closes, 1);
    // Emitting the signal by hand stands for leaving the application, with no real window switch
    // needed.
    emit qApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(closes, 2);
}

TEST(PlainLabel, ShowsMarkupAsText)
{
    // With rich text the tags would vanish and the label would try to load the image, so names
    // from outside have to be shown literally.
    PlainLabel label(QStringLiteral("<b>iPhone</b> <img src=\"/etc/passwd\">"));
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text(), QStringLiteral("<b>iPhone</b> <img src=\"/etc/passwd\">"));
    EXPECT_FALSE(label.openExternalLinks());
}

TEST(OpenSlot, HoldsOneInstanceWeakly)
{
    auto a = std::make_unique<QWidget>();
    auto b = std::make_unique<QWidget>();
    OpenSlot<QWidget>::set(a.get());
    // clearIf with another widget leaves the holder in place, so a late clear can't drop a newer
    // one.
    OpenSlot<QWidget>::clearIf(b.get());
    EXPECT_EQ(OpenSlot<QWidget>::current(), a.get());
    OpenSlot<QWidget>::set(b.get());
    // Destroying the held widget empties the slot by itself, without a call to clearIf, so
    // current() does not return a dangling pointer.
    b.reset();
    EXPECT_EQ(OpenSlot<QWidget>::current(), nullptr);
}

TEST(KitImages, FindsCompiledInImagesByBaseName)
{
    EXPECT_EQ(kitImagePath("ic_memu_select"), ":/images/ic_memu_select.svg");
    // A .pdf name still finds the .svg resource, because the ending is dropped before the lookup.
    EXPECT_EQ(kitImagePath("ic_memu_select.pdf"), ":/images/ic_memu_select.svg");
    EXPECT_EQ(kitImagePath("no_such_image.pdf"), "");
    // A name with a folder part gives an empty path, even where the folders would lead to an
    // existing image.
    EXPECT_EQ(kitImagePath("../images/ic_memu_select"), "");
    const QPixmap tick = kitPixmap("ic_memu_select", QSize(14, 14), 2.0);
    ASSERT_FALSE(tick.isNull());
    // The size is given in logical units and multiplied by the scale: 14 x 2.0 = 28 pixels.
    EXPECT_EQ(tick.size(), QSize(28, 28));
    // Checking one coloured pixel shows that the image was really drawn, since a blank pixmap
    // would also have the right size.
    EXPECT_EQ(tick.toImage().pixelColor(14, 2).name(), "#3b99fc");
    EXPECT_TRUE(kitPixmap("no_such_image", QSize(14, 14)).isNull());
}
