// The order of a quit: cards answered first, the running recordings finished, the loop ended once they
// are saved, and never a wait beyond the deadline; a second request ends the program at once.
#include "app/QuitSequence.h"

#include "platform/core/Dispatch.h"

#include <QStringList>

#include <gtest/gtest.h>

using namespace zv;

namespace {

struct Script {
    const char *name;
    bool recording;
    double finishedAfter;   // < 0: the recordings never report back
    double secondRequestAt; // < 0: none
    QStringList expected;   // the steps, each with the time it ran at
};

} // namespace

TEST(QuitSequence, FinishesWhatRecordsAndNeverWaitsBeyondItsDeadline)
{
    const Script scripts[] = {
        {"nothing records", false, -1, -1, {"cards 0", "exit 0"}},
        {"the recordings are saved", true, 1.5, -1, {"cards 0", "finish 0", "exit 1.5"}},
        {"the recordings hang", true, -1, -1, {"cards 0", "finish 0", "exitNow 4"}},
        {"saved after the deadline", true, 6, -1, {"cards 0", "finish 0", "exitNow 4"}},
        {"asked again while saving", true, 3, 0.5, {"cards 0", "finish 0", "exitNow 0.5"}},
        {"asked again after the end", false, -1, 0.5, {"cards 0", "exit 0"}},
    };
    for (const Script &s : scripts) {
        SCOPED_TRACE(s.name);
        VirtualMainClock clock;
        setMainClock(&clock);
        QStringList ran;
        auto note = [&](const char *step) { ran << QStringLiteral("%1 %2").arg(step).arg(clock.now()); };
        QuitSequence::Steps steps;
        steps.recording = [&] { return s.recording; };
        steps.answerCards = [&] { note("cards"); };
        steps.finishRecordings = [&](std::function<void()> done) {
            note("finish");
            if (s.finishedAfter >= 0)
                Dispatch::after(s.finishedAfter, done);
        };
        steps.exit = [&] { note("exit"); };
        steps.exitNow = [&] { note("exitNow"); };
        {
            QuitSequence quit(std::move(steps));
            quit.request();
            if (s.secondRequestAt >= 0)
                Dispatch::after(s.secondRequestAt, [&] { quit.request(); });
            clock.advance(10);
            EXPECT_EQ(ran, s.expected) << ran.join(", ").toStdString();
        }
        // Nothing of a sequence that is gone runs later.
        clock.advance(10);
        EXPECT_EQ(ran, s.expected);
        setMainClock(nullptr);
    }
}
