// Entry of every test binary: a QApplication on the platform the test's CMake entry chose (offscreen by
// default), so that the main queue, timers and widgets work; settings go to a private file.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "platform/core/UserDefaults.h"

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app.setOrganizationName(QStringLiteral("Zorvane"));
    app.setApplicationName(QStringLiteral("Zorvane"));
    QTemporaryDir settingsDir;
    zv::UserDefaults::useFileForTesting(settingsDir.filePath(QStringLiteral("defaults.ini")));
    return RUN_ALL_TESTS();
}
