#pragma once
// The application object. Exceptions thrown by event handlers cannot travel through Qt's event loop, so
// notify() catches them, keeps the first one and ends the loop; exec() then throws it again in main,
// where the program's outer guard runs the shutdown hooks (restoring the audio routing) and exits with a
// failure status.
//
// Ways out, and what each one does:
//  - the Quit command, SIGTERM, SIGINT, SIGHUP and the session's end (and Qt's own quit requests,
//    which would otherwise close windows one by one and stop at the first that refuses) all go to the
//    quit request handler when one is set (the shell finishes and saves running recordings, then ends
//    the loop with QCoreApplication::exit), else end the loop at once;
//  - a lost connection to the X server: Qt's display plugin ends the process with exit(1) from inside
//    the event loop; its message announces that first, and the guard then runs the shutdown hooks (the
//    recording files are closed as they stand, the audio devices restored) and ends the process itself;
//  - exitNow(): the shutdown hooks, then the end of the process without waiting for anything else.
#include <QApplication>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zv {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;
    // Runs the event loop; rethrows an exception that escaped an event handler.
    int run();
    // Start-up found nothing to run (another copy of the program runs on this display): run() returns
    // the status at once, without a loop.
    void endBeforeLoop(int status) { m_endBeforeLoop = status; }
    // What a signal or a quit request does; it ends the loop (QCoreApplication::exit) when it is ready.
    void setQuitRequestHandler(std::function<void()> handler) { m_quitRequest = std::move(handler); }
    void requestQuit();
    // Runs the shutdown hooks and ends the process with the status at once: no window is closed, no
    // object destroyed, no thread waited for. Any thread.
    [[noreturn]] static void exitNow(int status);
    // The program's top object (the application delegate): kept until the loop has ended, and always
    // destroyed before the application object itself.
    void adoptProgram(std::unique_ptr<QObject> program) { m_program = std::move(program); }
    void releaseProgram() { m_program.reset(); }

protected:
    bool event(QEvent *event) override;

private:
    void installSignalHandlers();
    std::exception_ptr m_escaped;
    std::function<void()> m_quitRequest;
    std::unique_ptr<QObject> m_program;
    std::optional<int> m_endBeforeLoop;
};

// Whether a message of Qt's says that the connection to the display was lost (after it, Qt ends the
// process).
bool isDisplayLossMessage(const QString &message);

// The program's entry: builds the application, runs start-up, the loop and shutdown inside the guard.
// startUp is called once the application object exists. Returns the process's exit status: the loop's
// (or the one start-up ended with), or 1 after an exception escaped (the shutdown hooks, which restore
// the audio routing, ran first).
int runGuarded(int argc, char **argv, const std::function<void(Application &)> &startUp);

} // namespace zv
