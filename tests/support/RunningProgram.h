#pragma once
// The real program as the program tests start it: in the test environment with a home folder of the
// test's own (and any variables the test adds), its output on the test's, found by its main window on
// the test display, and ended with SIGTERM (killed when it has not ended 20 s later). Also where the
// main window's launch cards have their "Start Recording" buttons.
// Header-only; the including test target defines ZORVANE_BINARY and links what ProgramWindows needs.
#include "support/EventLoop.h"
#include "support/ProgramEnvironment.h"
#include "support/ProgramWindows.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>

#include <gtest/gtest.h>

namespace zv::test {

// The main window's title.
inline const char *const kMainWindowTitle = "Veltrin Zorvane";

// The launch cards, by their button's distance from the main window's left edge.
enum class Card { Screen = 110, Camera = 310, IOS = 510 };

// The middle of a card's "Start Recording" button, in root pixels (the menu bar of 19 lies above the
// 308-point content, the buttons 224 below the content's top).
inline QPoint cardButton(const QRect &mainFrame, Card card) { return mainFrame.topLeft() + QPoint(int(card), 19 + 224); }

class RunningProgram {
public:
    RunningProgram() = default;
    RunningProgram(const RunningProgram &) = delete;
    RunningProgram &operator=(const RunningProgram &) = delete;
    ~RunningProgram() { stop(); }

    // Starts the program and returns at once.
    void launch(const QString &home, const QProcessEnvironment &variables = {})
    {
        QProcessEnvironment env = programEnvironment(home);
        for (const QString &name : variables.keys())
            env.insert(name, variables.value(name));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(ZORVANE_BINARY), {});
    }
    // Starts the program and waits (fatally) until it has started and mapped its main window (`main`).
    // Run it inside ASSERT_NO_FATAL_FAILURE.
    void start(ProgramWindows &x, const QString &home, const QProcessEnvironment &variables = {})
    {
        launch(home, variables);
        ASSERT_TRUE(process.waitForStarted(30000));
        ASSERT_TRUE(waitUntil([&] { return (main = x.find(pid(), kMainWindowTitle)) != 0; }, 60));
    }
    // Whether the main window came into view within 30 s; it has then had 1.5 s to paint and fade its
    // cards to their states.
    bool waitShown(ProgramWindows &x)
    {
        const bool shown = waitUntil([&] { return x.viewable(main); }, 30);
        spin(1.5);
        return shown;
    }
    // Ends it with SIGTERM, and kills it when it is still there 20 s later.
    void stop()
    {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(20000))
            process.kill();
        process.waitForFinished(5000);
    }
    qint64 pid() const { return process.processId(); }

    QProcess process;
    xcb_window_t main = 0;
};

} // namespace zv::test
