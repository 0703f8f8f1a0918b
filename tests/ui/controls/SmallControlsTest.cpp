// The level graph, the size field, the toggle button and the rounded panel.
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "ControlsTestSupport.h"
#include "ui/base/RoundedPanel.h"
#include "ui/controls/EmptyWindow.h"
#include "ui/controls/GraphView.h"
#include "ui/controls/LevelBars.h"
#include "ui/controls/NormalBtn.h"
#include "ui/controls/SizeInputRules.h"
#include "ui/controls/SizeInputView.h"

using namespace zv;

// Checks the small controls one by one, with the rules behind them tested apart from the widgets.
// LevelBars holds the values and bar rectangles that GraphView shows, and the size rules cover the
// parsing and stepping that SizeInputView is then seen to follow through clicks and typing. The
// remaining tests cover the toggle button's colours, the translucent window, and the rounded panel
// painted into an image.
TEST(LevelBars, KeepsTheNewestValuesNewestAtTheLeft)
{
    // A bar takes 7 points of width and only whole bars count: 100 / 7 gives 14, and 6.9 gives
    // none. A negative width gives 0 and must not wrap around in the unsigned result.
    EXPECT_EQ(kit::LevelBars::stepForWidth(100), 14u);
    EXPECT_EQ(kit::LevelBars::stepForWidth(6.9), 0u);
    EXPECT_EQ(kit::LevelBars::stepForWidth(-5), 0u);

    kit::LevelBars bars;
    bars.setStep(14);
    for (int i = 0; i < 20; ++i)
        bars.addValue(float(i));
    // Of the values 0 to 19 the newest 14 remain, so the front is 19 and the back is 19 - 13 = 6.
    ASSERT_EQ(bars.items().size(), 14u);
    EXPECT_EQ(bars.items().front(), 19.0f);
    EXPECT_EQ(bars.items().back(), 6.0f);

    // Fewer bars keep the newest values; more bars show the extra ones empty.
    EXPECT_TRUE(bars.setStep(10));
    // The result tells whether the number of bars changed.
    EXPECT_FALSE(bars.setStep(10));
    ASSERT_EQ(bars.items().size(), 10u);
    EXPECT_EQ(bars.items().front(), 19.0f);
    bars.setStep(12);
    EXPECT_EQ(bars.items().size(), 10u);
    // Bar 11 has no value but still gets a rectangle: x is 7 * 11 + 2 = 79, and the minimum height
    // of 3 is centred in 40, at (40 - 3) / 2 = 18.5.
    EXPECT_EQ(bars.barRect(11, 40), QRectF(79, 18.5, 3, 3));
}

TEST(LevelBars, BarGeometry)
{
    kit::LevelBars bars;
    bars.setStep(5);
    // Each bar is centred vertically: the half-full one is 23 high in 43, so it starts at (43 -
    // 23) / 2 = 10.
    bars.setItems({0.5f, -1.0f, 2.0f, 0.0f});
    struct Case {
        unsigned index;
        QRectF rect; // height 43: full bars are 43 high, empty ones 3
    } cases[] = {
        {0, {2, 10, 3, 23}},       // 3 + 0.5 * 40
        {1, {9, 20, 3, 3}},        // below 0 draws as 0
        {2, {16, 0, 3, 43}},       // above 1 draws as 1
        {3, {23, 20, 3, 3}},
        {4, {30, 20, 3, 3}},       // no value
    };
    for (const auto &c : cases)
        EXPECT_EQ(bars.barRect(c.index, 43), c.rect) << c.index;
}

TEST(GraphView, FollowsItsWidth)
{
    GraphView graph;
    graph.resize(100, 40);
    // Qt holds back the resize event of a hidden widget until it is shown, so the number of bars
    // is read only after this.
    graph.show();
    EXPECT_EQ(graph.step(), 14u);
    for (int i = 0; i < 20; ++i)
        graph.addValue(i / 20.0f);
    graph.resize(70, 40);
    EXPECT_EQ(graph.step(), 10u);
    ASSERT_EQ(graph.views().size(), 10u);
    EXPECT_FLOAT_EQ(graph.items().front(), 19 / 20.0f);
    EXPECT_EQ(graph.views()[0].left(), 2);
    // The last of the 10 bars starts at 7 * 9 + 2 = 65.
    EXPECT_EQ(graph.views()[9].left(), 65);
}

TEST(SizeInputRules, AcceptingAndRefusingInput)
{
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    // Leading blanks and a sign are accepted, then digits up to the first other character. Text
    // without leading digits gives 0, and numbers beyond the int range stop at its ends instead of
    // wrapping.
    struct Typed {
        const char *text;
        int size;
    } typed[] = {
        {"1280", 1280}, {"  640", 640}, {"12ab", 12}, {"+7", 7}, {"-5", -5}, {"abc", 0}, {"", 0}, {"x12", 0},
        {"1.5", 1}, {"2147483647", kMax}, {"2147483648", kMax}, {"999999999999999999999999999999", kMax},
        {"-2147483648", kMin}, {"-99999999999999", kMin}, {"\xd9\xa3", 0}, // Arabic-Indic digit: not a digit here
    };
    for (const Typed &t : typed)
        EXPECT_EQ(kit::sizeFromTypedText(QString::fromUtf8(t.text)), t.size) << t.text;

    // Stepping up adds one without a lower limit, so -3 becomes -2, and it stops at the largest
    // int to avoid overflow. Stepping down subtracts one but never ends below 20, so 5 becomes 20.
    struct Step {
        int from, up, down;
    } steps[] = {{20, 21, 20}, {5, 6, 20}, {21, 22, 20}, {1000, 1001, 999}, {-3, -2, 20}, {kMax, kMax, kMax - 1}};
    for (const Step &s : steps) {
        EXPECT_EQ(kit::sizeAfterAscend(s.from), s.up) << s.from;
        EXPECT_EQ(kit::sizeAfterDescend(s.from), s.down) << s.from;
    }
}

TEST(SizeInputView, ButtonsAndTypingReportEveryChange)
{
    SizeInputView field;
    std::vector<int> reports;
    field.setHander([&](SizeInputView *view, int size) {
        EXPECT_EQ(view, &field);
        reports.push_back(size);
    });
    field.setSize(21);
    EXPECT_EQ(field.inputTF()->text(), "21");
    EXPECT_TRUE(reports.empty()); // setSize does not report

    QTest::mouseClick(field.decBtn(), Qt::LeftButton);
    QTest::mouseClick(field.decBtn(), Qt::LeftButton); // stays at 20
    QTest::mouseClick(field.ascBtn(), Qt::LeftButton);
    // Setting the text reports nothing by itself; the report comes when editing is ended, which is
    // called directly here.
    field.inputTF()->setText("5");
    field.textDidEndEditing();
    QTest::mouseClick(field.decBtn(), Qt::LeftButton); // a typed 5 jumps up to 20
    field.inputTF()->setText("wide");
    field.textDidEndEditing();
    // Six actions give six reports. The second 20 shows that a press is reported even when the
    // size stays the same, and the 5 and 0 show that typed sizes are not raised to the buttons'
    // minimum of 20.
    EXPECT_EQ(reports, (std::vector<int>{20, 20, 21, 5, 20, 0}));
    EXPECT_EQ(field.inputTF()->text(), "0");

    field.setAddEnable(false);
    EXPECT_FALSE(field.addEnable());
    QTest::mouseClick(field.ascBtn(), Qt::LeftButton);
    // The click on the disabled button adds no seventh report.
    EXPECT_EQ(reports.size(), 6u);
}

TEST(SizeInputView, EditEndsOnReturn)
{
    QWidget window;
    auto *field = new SizeInputView(&window);
    window.show();
    std::vector<int> reports;
    field->setHander([&](SizeInputView *, int size) { reports.push_back(size); });
    field->inputTF()->setFocus();
    // Selecting everything makes the typed keys replace the old text instead of adding to it.
    field->inputTF()->selectAll();
    QTest::keyClicks(field->inputTF(), "720px");
    QTest::keyClick(field->inputTF(), Qt::Key_Return);
    EXPECT_EQ(reports, std::vector<int>{720});
    // Here size() is the number entered, not the widget's dimensions.
    EXPECT_EQ(field->size(), 720);
    EXPECT_EQ(field->inputTF()->text(), "720");
    QTest::keyClick(field->inputTF(), Qt::Key_Return); // nothing typed since: no report
    EXPECT_EQ(reports.size(), 1u);
}

TEST(NormalBtn, LitOnlyWhileOn)
{
    NormalBtn button;
    // The mixed state is kept as such but looks the same as off.
    struct Case {
        int state;
        QColor background;
    } cases[] = {{NormalBtn::kStateOn, QColor(0x3B, 0x99, 0xFC)},
                 {NormalBtn::kStateOff, Qt::transparent},
                 {NormalBtn::kStateMixed, Qt::transparent}};
    for (const Case &c : cases) {
        button.setState(c.state);
        EXPECT_EQ(button.state(), c.state);
        EXPECT_EQ(button.backgroundColor(), c.background) << c.state;
    }
    // The loop leaves the button in the mixed state, so it is set to off first to give the click a
    // known start.
    button.setState(NormalBtn::kStateOff);
    button.click(); // a click toggles as a checkable button does
    EXPECT_EQ(button.state(), NormalBtn::kStateOn);
}

TEST(EmptyWindow, EachCallMakesANewTranslucentWindow)
{
    // Both windows are alive at the same time, so different addresses prove two separate objects.
    // The caller owns each one.
    std::unique_ptr<EmptyWindow> a(EmptyWindow::emptyWindow()), b(EmptyWindow::emptyWindow());
    EXPECT_NE(a.get(), b.get());
    EXPECT_TRUE(a->isWindow());
    EXPECT_TRUE(a->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(a->windowFlags() & Qt::WindowStaysOnTopHint); // the normal window level
}

TEST(RoundedPanel, FillsItsFaceAndLeavesTheCornersOutsideTheRadiusClear)
{
    struct Case {
        QColor fill;
        qreal radius;
        bool cornerClear;
    } cases[] = {
        {QColor(0, 0, 0, 153), 16, true},
        {QColor(31, 31, 31), 10, true},
        {QColor(200, 0, 0), 0, false}, // square: the corner pixel is the face
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.radius);
        kit::RoundedPanel panel(c.fill, c.radius);
        panel.resize(60, 40);
        QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
        // Starting from a clear image means that a pixel with alpha 0 is one the panel did not
        // paint.
        image.fill(Qt::transparent);
        // Passing only DrawChildren leaves out the widget's window background, which would
        // otherwise fill the corners.
        panel.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        // The translucent fill is black, whose colour channels stay 0 in the premultiplied format,
        // so it reads back exactly.
        EXPECT_EQ(image.pixelColor(30, 20), c.fill);
        EXPECT_EQ(image.pixelColor(0, 0).alpha() == 0, c.cornerClear);
        // This is the opposite corner, the last pixel of the 60 by 40 image.
        EXPECT_EQ(image.pixelColor(59, 39).alpha() == 0, c.cornerClear);
    }
}
