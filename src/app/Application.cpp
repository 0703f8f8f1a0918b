#include "app/Application.h"

#include "platform/core/ShutdownHooks.h"

#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/socket.h>
#include <unistd.h>

namespace zv {

namespace {
int g_signalPipe[2] = {-1, -1};
QtMessageHandler g_nextMessageHandler = nullptr;

void onSignal(int signo)
{
    const char c = char(signo);
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}

// Sees every message first. Qt's display plugin announces a lost X connection with a warning and calls
// exit(1) right after it, which would destroy static objects under the running capture and encoder
// threads and leave the user's audio devices on the program's own: the guard ends the process itself,
// after the shutdown hooks.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (g_nextMessageHandler)
        g_nextMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (type == QtWarningMsg && isDisplayLossMessage(message))
        Application::exitNow(1);
}
} // namespace

bool isDisplayLossMessage(const QString &message)
{
    // Qt's xcb plugin: "The X11 connection broke (error %d). Did the X11 server die?", and from its Xlib
    // error handler "The X11 connection broke: %s (code %d)".
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Zorvane"));
    setApplicationName(QStringLiteral("Zorvane"));
    setApplicationDisplayName(QStringLiteral("Zorvane"));
    setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    installSignalHandlers();
    g_nextMessageHandler = qInstallMessageHandler(messageHandler);
}

Application::~Application()
{
    qInstallMessageHandler(g_nextMessageHandler);
}

void Application::installSignalHandlers()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char c = 0;
        [[maybe_unused]] auto n = ::read(g_signalPipe[0], &c, 1);
        qInfo() << "signal" << int(c) << "received, quitting";
        requestQuit();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaction(s, &sa, nullptr);
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (!m_escaped)
            m_escaped = std::current_exception();
        exit(1);
        return false;
    }
}

bool Application::event(QEvent *event)
{
    // QCoreApplication::quit(), the session manager's end and the like arrive here; the program's own
    // quit saves running recordings and closes every window, where Qt's would stop at the first window
    // that asks to stay.
    if (event->type() == QEvent::Quit && m_quitRequest) {
        requestQuit();
        return true;
    }
    return QApplication::event(event);
}

void Application::requestQuit()
{
    if (m_quitRequest)
        m_quitRequest();
    else
        QCoreApplication::exit(0);
}

void Application::exitNow(int status)
{
    ShutdownHooks::runAll();
    std::fflush(nullptr);
    std::_Exit(status);
}

int Application::run()
{
    if (m_endBeforeLoop)
        return *m_endBeforeLoop;
    const int status = exec();
    if (m_escaped)
        std::rethrow_exception(m_escaped);
    return status;
}

int runGuarded(int argc, char **argv, const std::function<void(Application &)> &startUp)
{
    int status = 0;
    try {
        Application app(argc, argv);
        startUp(app);
        status = app.run();
        app.releaseProgram();
        ShutdownHooks::runAll();
    } catch (const std::exception &e) {
        qCritical() << "uncaught exception:" << e.what();
        ShutdownHooks::runAll();
        status = 1;
    } catch (...) {
        qCritical() << "uncaught exception";
        ShutdownHooks::runAll();
        status = 1;
    }
    return status;
}

} // namespace zv
