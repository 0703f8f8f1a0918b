#include "app/Application.h"

#include "platform/core/ShutdownHooks.h"

#include <QDebug>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace zv {

namespace {
int g_signalPipe[2] = {-1, -1};

void onSignal(int signo)
{
    const char c = char(signo);
    [[maybe_unused]] auto n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    setOrganizationName(QStringLiteral("Zorvane"));
    setApplicationName(QStringLiteral("Zorvane"));
    setApplicationDisplayName(QStringLiteral("Zorvane"));
    setApplicationVersion(QStringLiteral(ZORVANE_VERSION));
    installSignalHandlers();
}

Application::~Application() = default;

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

void Application::requestQuit()
{
    if (m_quitRequest)
        m_quitRequest();
    else
        QCoreApplication::quit();
}

int Application::run()
{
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
