#pragma once
// The application object. Exceptions thrown by event handlers cannot travel through Qt's event loop, so
// notify() catches them, keeps the first one and ends the loop; exec() then throws it again in main,
// where the program's outer guard runs the shutdown hooks (restoring the audio routing) and exits with a
// failure status. SIGTERM, SIGINT and SIGHUP ask to quit like the Quit command: through the quit
// request handler when one is set (the shell finishes running recordings first), else at once.
#include <QApplication>

#include <exception>
#include <functional>
#include <memory>

namespace zv {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;
    // Runs the event loop; rethrows an exception that escaped an event handler.
    int run();
    // What a signal or a quit command does; it calls QCoreApplication::quit() when it is ready.
    void setQuitRequestHandler(std::function<void()> handler) { m_quitRequest = std::move(handler); }
    void requestQuit();
    // The program's top object (the application delegate): kept until the loop has ended, and always
    // destroyed before the application object itself.
    void adoptProgram(std::unique_ptr<QObject> program) { m_program = std::move(program); }
    void releaseProgram() { m_program.reset(); }

private:
    void installSignalHandlers();
    std::exception_ptr m_escaped;
    std::function<void()> m_quitRequest;
    std::unique_ptr<QObject> m_program;
};

// The program's entry: builds the application, runs start-up, the loop and shutdown inside the guard.
// startUp is called once the application object exists. Returns the process's exit status: the loop's,
// or 1 after an exception escaped (the shutdown hooks, which restore the audio routing, ran first).
int runGuarded(int argc, char **argv, const std::function<void(Application &)> &startUp);

} // namespace zv
