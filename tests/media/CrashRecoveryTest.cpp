// A recording whose process is killed keeps everything up to its last fragment.
#include "platform/media/MovieWriter.h"
#include "support/MediaFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

constexpr const char *kChildVariable = "ZV_MEDIA_RECORDING_CHILD";

// Child mode of this test binary: records frames until it is killed, printing each frame's number once
// the writer has taken it. Runs before main(), so no test framework or application is involved.
[[maybe_unused]] const int childMode = [] {
    const char *path = std::getenv(kChildVariable);
    if (!path)
        return 0;
    zv::MovieWriterOptions options;
    options.video = {320, 240, 30, 1000000, 30};
    auto writer = zv::MovieWriter::create(QString::fromUtf8(path), options);
    if (!writer)
        std::_Exit(2);
    for (int i = 0; i < 4000; ++i) {
        if (writer->appendImage(zv::test::indexImage(i, {320, 240}), i / 30.0))
            std::_Exit(3);
        std::printf("%d\n", i + 1);
        std::fflush(stdout);
        usleep(2000);
    }
    std::_Exit(4); // never reached in the test: the parent kills it long before
}();

TEST(CrashRecovery, KilledRecordingKeepsTheFramesUpToItsLastFragment)
{
    QTemporaryDir dir;
    const QByteArray path = dir.filePath("killed.mp4").toUtf8();
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char **e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back(std::string(kChildVariable) + "=" + path.toStdString());
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char *argv[] = {self, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);

    // Wait until 200 frames are in (several key-frame intervals of 30, beyond the encoder's look-ahead).
    FILE *lines = fdopen(out[0], "r");
    int appended = 0;
    char line[32];
    while (appended < 200 && std::fgets(line, sizeof line, lines))
        appended = std::atoi(line);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::fclose(lines);
    ASSERT_EQ(appended, 200);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    const auto frames = zv::test::decodeFrameIndices(QString::fromUtf8(path));
    ASSERT_GE(frames.size(), 30u);
    EXPECT_LE(frames.size(), size_t(appended));
    for (size_t i = 0; i < frames.size(); ++i) {
        ASSERT_EQ(frames[i].index, int(i));
        EXPECT_NEAR(frames[i].seconds, i / 30.0, 0.002);
    }
}

} // namespace
