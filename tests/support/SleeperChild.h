#pragma once
// Another running copy of the test binary that does nothing but run for a while (for tests that tell a
// copy of "the program" that still runs from one that has ended). Including this header gives the
// binary that child mode; it is decided before main(), so no test framework is involved.
#include <QCoreApplication>
#include <QProcess>

#include <cstdlib>
#include <unistd.h>

namespace zv::test {

inline const int sleeperChildMode = [] {
    if (std::getenv("ZV_TEST_SLEEPER")) {
        ::sleep(30);
        std::_Exit(0);
    }
    return 0;
}();

// Starts the copy; it ends by itself after 30 s, or when the process object is destroyed.
inline bool startSleeper(QProcess &process)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZV_TEST_SLEEPER"), QStringLiteral("1"));
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {});
    return process.waitForStarted();
}

} // namespace zv::test
