#pragma once
// The application object. Exceptions thrown by event handlers cannot travel through Qt's event loop, so
// notify() catches them, keeps the first one and ends the loop; exec() then throws it again in main,
// where the program's outer guard runs the shutdown hooks (restoring the audio routing) and exits with a
// failure status. SIGTERM, SIGINT and SIGHUP end the loop the normal way.
#include <QApplication>

#include <exception>

namespace zv {

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    ~Application() override;

    bool notify(QObject *receiver, QEvent *event) override;
    // Runs the event loop; rethrows an exception that escaped an event handler.
    int run();

private:
    void installSignalHandlers();
    std::exception_ptr m_escaped;
};

// The program's entry: builds the application, runs start-up, the loop and shutdown inside the guard.
// startUp is called once the application object exists. Returns the process's exit status.
int runGuarded(int argc, char **argv, const std::function<void(Application &)> &startUp);

} // namespace zv
