// The scheduling window: what "Done" hands back, the length drop-downs, the time entry's typing and
// steps, the window height, and which owner's handlers may run.
#include "services/timer/RecordTimerWindow.h"
#include "services/timer/TimerInputView.h"
#include "ui/menus/BasePopView.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace zv;

namespace {

// One row of the Done test. The wanted values are what the handler must receive, with -1 for a
// section that is switched off or not offered. The three indexes count towards the length only
// when the choice is Custom.
struct DoneCase {
    const char *name;
    bool offered, startOn, lengthOn;
    unsigned choice;
    int hour, minute, second; // drop-down indexes
    std::int64_t startSeconds;
    std::int64_t wantStart, wantLength;
};

// The fixture borrows the window from window() and never deletes it, so SetUp puts handlers,
// switches, choice and times back to known values before each test.
class RecordTimerWindowTest : public ::testing::Test {
protected:
    RecordTimerWindow *w = RecordTimerWindow::window();
    void SetUp() override
    {
        w->setHanders(nullptr, nullptr, nullptr);
        w->setStartControlEnabed(true);
        w->setStartControlOpened(false);
        w->setDurationControlOpened(false);
        w->setControlType(RecordTimerModel::Min30);
        w->setDuration(0);
        w->setStartTI(0);
    }
};

} // namespace

// Custom length is built from the drop-down indexes: 1, 2 and 5 give 3600 + 120 + 5 = 3725. A
// custom length of zero is handed back as 0, which keeps it distinct from the -1 of a section
// switched off.
TEST_F(RecordTimerWindowTest, DoneHandsStartAndLengthOfTheSwitchedOnSections)
{
    const DoneCase cases[] = {
        {"length 60 only", true, false, true, RecordTimerModel::Min60, 0, 0, 0, 0, -1, 3600},
        {"custom with start", true, true, true, RecordTimerModel::Custom, 1, 2, 5, 8 * 3600 + 30 * 60, 30600, 3725},
        {"start left on, section not offered", false, true, true, RecordTimerModel::Min30, 0, 0, 0, 5000, -1, 1800},
        {"both off", true, false, false, RecordTimerModel::Custom, 3, 0, 0, 100, -1, -1},
        {"custom zero length", true, false, true, RecordTimerModel::Custom, 0, 0, 0, 0, -1, 0},
    };
    for (const DoneCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The start switch and time are set while the section is offered, and only then is the
        // section withdrawn where the case asks for it. That order lets the third case test a
        // start left on underneath a section that is not offered.
        w->setStartControlEnabed(true);
        w->setStartControlOpened(c.startOn);
        w->setStartTI(c.startSeconds);
        w->setStartControlEnabed(c.offered);
        w->setDurationControlOpened(c.lengthOn);
        w->setControlType(c.choice);
        w->hourPopView->setIndexOfSelected(std::size_t(c.hour));
        w->minPopView->setIndexOfSelected(std::size_t(c.minute));
        w->secPopView->setIndexOfSelected(std::size_t(c.second));
        // No case wants -2, so a handler that never runs fails both comparisons. The owner is
        // declared after these two and so is destroyed before them, while the handler still refers
        // to them.
        std::int64_t start = -2, length = -2;
        QObject owner;
        w->setHanders(&owner, [&](std::int64_t s, std::int64_t l) { start = s, length = l; }, nullptr);
        // Shown first, so that being hidden afterwards is the work of doneAction.
        w->setIsVisible(true);
        w->doneAction();
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(start, c.wantStart);
        EXPECT_EQ(length, c.wantLength);
    }
}

TEST_F(RecordTimerWindowTest, SetDurationLoadsOnlyTheDropDowns)
{
    // 100000 seconds is 27:46:40. The hour stops at the last entry, 23, while the minutes and
    // seconds keep their own remainders of 46 and 40.
    struct { std::int64_t seconds; int h, m, s; } cases[] = {{2700, 0, 45, 0}, {100000, 23, 46, 40}, {3725, 1, 2, 5}};
    w->setDurationControlOpened(true);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.seconds);
        w->setDuration(c.seconds);
        EXPECT_EQ(w->hourPopView->indexOfSelected(), std::size_t(c.h));
        EXPECT_EQ(w->minPopView->indexOfSelected(), std::size_t(c.m));
        EXPECT_EQ(w->secPopView->indexOfSelected(), std::size_t(c.s));
        // SetUp chose Min30 and setDuration does not switch the choice to Custom, so duration()
        // still answers 30 * 60.
        EXPECT_EQ(w->duration(), 1800) << "the 30-minute choice stays selected";
    }
    // Each list starts at zero, so an index is also the value it stands for; only 1 takes the
    // singular.
    EXPECT_EQ(w->hourPopView->items().value(1), QStringLiteral("1 Hour"));
    EXPECT_EQ(w->hourPopView->items().value(2), QStringLiteral("2 Hours"));
    EXPECT_EQ(w->secPopView->items().size(), 60);
}

// Typed text is cut to two characters before it is limited: "123" becomes "12", not "23". A single
// digit is not padded and an empty field stays empty, whereas a step gives two digits and stops at
// the limit without wrapping round.
TEST(TimerInputTest, TypingIsClampedAndStepsStopAtTheirLimits)
{
    using namespace TimerInput;
    struct { Field f; const char *typed, *want; } typing[] = {
        {Minute, "75", "59"}, {Second, "60", "59"}, {Hour, "30", "23"}, {Hour, "24", "23"},
        {Hour, "123", "12"}, {Minute, "7", "7"}, {Hour, "", ""}};
    for (const auto &c : typing)
        EXPECT_EQ(clampTyped(c.f, QString::fromLatin1(c.typed)), QString::fromLatin1(c.want)) << c.typed;
    struct { Field f; const char *from; bool up; const char *want; } steps[] = {
        {Hour, "00", false, "00"}, {Minute, "59", true, "59"}, {Hour, "23", true, "23"},
        {Second, "08", true, "09"}, {Hour, "05", false, "04"}};
    for (const auto &c : steps)
        EXPECT_EQ(step(c.f, QString::fromLatin1(c.from), c.up), QString::fromLatin1(c.want)) << c.from;
}

TEST(TimerInputTest, TheViewShowsSecondsAndStepsTheChosenField)
{
    TimerInputView view;
    view.setSeconds(-1);
    EXPECT_EQ(view.hourTF->text() + view.minTF->text() + view.secTF->text(), QStringLiteral("000000"));
    // Shown as 30:01:01, so the minute step below gives 02, and an unreadable minute then leaves
    // 30 hours and 1 second.
    view.setSeconds(30 * 3600 + 61); // hours are not limited when shown
    EXPECT_EQ(view.hourTF->text(), QStringLiteral("30"));
    EXPECT_EQ(view.seconds(), 30 * 3600 + 61);
    view.upAction(); // no field chosen yet
    EXPECT_EQ(view.seconds(), 30 * 3600 + 61);
    view.selectedTF = view.minTF;
    view.upAction();
    EXPECT_EQ(view.minTF->text(), QStringLiteral("02"));
    view.minTF->setText(QStringLiteral("x"));
    EXPECT_EQ(view.seconds(), 30 * 3600 + 1) << "a field that is no number counts as 0";
}

TEST(TimerInputTest, ClickingAFieldAndTypingReplacesItsValue)
{
    // As a user sets a time: a click into each field, then its two digits. The click must leave the
    // whole field chosen, or the digits land beside the old ones and the cut to two keeps the old.
    QWidget host;
    auto *view = new TimerInputView(&host);
    host.show();
    host.activateWindow();
    // Key presses need a focused field in an active window, so the test stops here if the host
    // never becomes active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host));
    view->setSeconds(0);
    // The hour comes round a second time, so a field already holding 14 must end as 09 and not a
    // mix of both.
    const std::pair<QLineEdit *, const char *> typing[] = {
        {view->hourTF, "14"}, {view->minTF, "35"}, {view->secTF, "07"}, {view->hourTF, "09"}};
    for (auto [tf, digits] : typing) {
        QTest::mouseClick(tf, Qt::LeftButton, {}, tf->rect().center());
        // Lets anything the click has queued run before the first digit arrives.
        QCoreApplication::processEvents();
        QTest::keyClicks(tf, QString::fromLatin1(digits));
    }
    EXPECT_EQ(view->hourTF->text() + view->minTF->text() + view->secTF->text(), QStringLiteral("093507"));
    EXPECT_EQ(view->seconds(), 9 * 3600 + 35 * 60 + 7);
}

TEST_F(RecordTimerWindowTest, HeightStacksTheShownParts)
{
    const auto &h = RecordTimerWindow::heights();
    w->setStartControlEnabed(true);
    EXPECT_EQ(w->height(), h.startTitle + h.durationTitle + h.bottom + 22);
    w->setStartControlEnabed(false);
    EXPECT_EQ(w->height(), h.durationTitle + h.bottom + 22);
    w->setDurationControlOpened(true);
    w->setControlType(RecordTimerModel::Custom);
    EXPECT_EQ(w->height(), h.durationTitle + h.durationLower + h.customRow + h.bottom + 22);
    // isVisibleTo asks whether the part would show if the window did, so the answer holds while
    // the window itself is hidden.
    EXPECT_FALSE(w->startCTView->isVisibleTo(w));
    EXPECT_TRUE(w->customTimeView->isVisibleTo(w));
}

TEST_F(RecordTimerWindowTest, OnlyTheLivingOwnerOfTheHandlersIsCalled)
{
    int screenDone = 0, screenGone = 0, soundDone = 0;
    auto screenWindow = std::make_unique<QObject>();
    w->setHanders(screenWindow.get(), [&](std::int64_t, std::int64_t) { ++screenDone; }, [&] { ++screenGone; });
    screenWindow.reset(); // the screen-recording window closed without clearing its handlers

    QCloseEvent close;
    QCoreApplication::sendEvent(w, &close);
    w->doneAction();
    EXPECT_EQ(screenDone + screenGone, 0);

    // A new owner replaces both handlers: the Audio tab sets no disappear handler of its own.
    QObject audioTab;
    // This owner stays alive to the end, so its disappear handler staying silent proves that it
    // was replaced, not that its owner had died.
    auto other = std::make_unique<QObject>();
    w->setHanders(other.get(), nullptr, [&] { ++screenGone; });
    w->setHanders(&audioTab, [&](std::int64_t, std::int64_t) { ++soundDone; }, nullptr);
    w->setIsVisible(true);
    QCloseEvent close2;
    QCoreApplication::sendEvent(w, &close2);
    // A close event starts out accepted, so this shows that the window refused it and hid itself
    // instead.
    EXPECT_TRUE(close2.isAccepted() == false);
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(screenGone, 0);
    w->doneAction();
    EXPECT_EQ(soundDone, 1);

    w->clearHanders(other.get()); // not the owner: nothing changes
    // Still set after the close and Done above, so neither of them drops the handlers; only the
    // current owner can clear them.
    EXPECT_TRUE(w->hasHanders());
    w->clearHanders(&audioTab);
    EXPECT_FALSE(w->hasHanders());
}
