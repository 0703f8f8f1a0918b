#pragma once
// Shared by the benchmarks: running both sides as whole processes, alternating them, reporting medians
// and peak memory, and waiting on the main queue without spinning.
//
// Each side of a comparison is one process from start to exit: ours is the benchmark's own binary
// started with "--ours" and the work's arguments (it does that work and nothing else), the reference is
// the ffmpeg tool. Process start therefore counts on both sides, and the kernel's accounting of each
// finished process gives its CPU seconds and its peak memory, free of the benchmark's own material
// making (see measure()). The benchmark sleeps in waitpid() while a side runs.
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QStringList>
#include <QTemporaryDir>

#include "platform/core/Error.h"

extern "C" {
#include <libavutil/log.h>
}

#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char **environ;

namespace zv::bench {

inline double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// What one side took: wall seconds, CPU seconds (user and system, all its threads) and peak resident
// memory in MB.
struct Run {
    double wall = 0;
    double cpu = 0;
    double peakMb = 0;
};

// A process's peak memory, as the kernel counts it, starts from what its parent held when it was started
// (the parent's pages stay the new process's until it runs its program), and the benchmark itself holds
// its material. So each side is started by a fresh, small copy of the benchmark's binary, "--measure
// FILE program arguments...", which runs the side, waits for it and writes into FILE what the kernel
// accounted for it. Every benchmark's main hands such a call to measure() first.
inline bool isMeasuring(int argc, char **argv) { return argc > 3 && std::string(argv[1]) == "--measure"; }
inline int measure(int, char **argv)
{
    const double start = now();
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid)
        return 1;
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
                       + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (FILE *out = std::fopen(argv[2], "w")) {
        std::fprintf(out, "%.6f %.6f %ld\n", now() - start, cpu, usage.ru_maxrss);
        std::fclose(out);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Runs the program to its end; exits the benchmark when it cannot be started or fails.
inline Run runProcess(const QString &program, const QStringList &arguments)
{
    const QString result = QDir::temp().filePath(QStringLiteral("zorvane-bench-%1.run").arg(QCoreApplication::applicationPid()));
    std::vector<std::string> args{QCoreApplication::applicationFilePath().toStdString(), "--measure",
                                  result.toStdString(), program.toStdString()};
    for (const QString &a : arguments)
        args.push_back(a.toStdString());
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0 || waitpid(pid, &status, 0) != pid) {
        std::fprintf(stderr, "cannot start %s\n", qPrintable(program));
        std::exit(1);
    }
    Run run;
    long peakKb = 0;
    FILE *in = std::fopen(qPrintable(result), "r");
    const bool read = in && std::fscanf(in, "%lf %lf %ld", &run.wall, &run.cpu, &peakKb) == 3;
    if (in)
        std::fclose(in);
    std::remove(qPrintable(result));
    if (!read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", qPrintable((QStringList(program) + arguments).join(QLatin1Char(0x20))));
        std::exit(1);
    }
    run.peakMb = double(peakKb) / 1024;
    return run;
}

// This benchmark's own binary doing our side of the work: `binary --ours arguments...`.
inline Run runOurs(const QStringList &arguments)
{
    return runProcess(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--ours")} + arguments);
}

inline Run runReference(const QStringList &arguments)
{
    return runProcess(QStringLiteral("ffmpeg"),
                      QStringList{"-y", "-hide_banner", "-loglevel", "error", "-nostdin"} + arguments);
}

// Whether this process was started as ours' side; the work's arguments then follow.
inline bool isOurs(int argc, char **argv) { return argc > 1 && std::string(argv[1]) == "--ours"; }

// The two sides, `pairs` times; the side that goes first alternates from pair to pair, so that a
// drift of the machine's speed weighs on both alike.
struct Pairs {
    std::vector<Run> ours, reference;
};
inline Pairs alternate(int pairs, const std::function<Run()> &ours, const std::function<Run()> &reference)
{
    Pairs p;
    for (int i = 0; i < pairs; ++i) {
        if (i % 2 == 0) {
            p.ours.push_back(ours());
            p.reference.push_back(reference());
        } else {
            p.reference.push_back(reference());
            p.ours.push_back(ours());
        }
    }
    return p;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// What a ratio is made of: wall seconds, or CPU seconds divided by `perSeconds` (CPU per recorded second).
struct Measure {
    const char *what;   // "wall time", "CPU per recorded second", ...
    bool cpu = false;
    double perSeconds = 1;
    double of(const Run &r) const { return (cpu ? r.cpu : r.wall) / perSeconds; }
};

// The ratio line: the median of the pairs' ratios (ours / reference) of what is measured, each side's
// median of it, each side's median CPU seconds when wall time is measured, and each side's largest peak
// memory. Returns the ratio.
inline double report(const char *name, const Measure &m, const Pairs &p)
{
    std::vector<double> ratios, ours, reference, oursCpu, referenceCpu, oursMb, referenceMb;
    for (std::size_t i = 0; i < p.ours.size(); ++i) {
        ratios.push_back(m.of(p.ours[i]) / m.of(p.reference[i]));
        ours.push_back(m.of(p.ours[i]));
        reference.push_back(m.of(p.reference[i]));
        oursCpu.push_back(p.ours[i].cpu);
        referenceCpu.push_back(p.reference[i].cpu);
        oursMb.push_back(p.ours[i].peakMb);
        referenceMb.push_back(p.reference[i].peakMb);
    }
    const double ratio = median(ratios);
    QString cpu;
    if (!m.cpu)
        cpu = QString::asprintf("; CPU ours %.2f s, reference %.2f s", median(oursCpu), median(referenceCpu));
    std::printf("%s: ratio=%.2f (%s, median of %zu pairs: ours %.3f s, reference %.3f s%s; peak memory ours %.0f MB, "
                "reference %.0f MB)\n",
                name, ratio, m.what, ratios.size(), median(ours), median(reference), qPrintable(cpu),
                *std::max_element(oursMb.begin(), oursMb.end()), *std::max_element(referenceMb.begin(), referenceMb.end()));
    std::fflush(stdout);
    return ratio;
}

// Ours' side of a benchmark: starts work that tells its end to a handler on the main queue, waits for
// that end asleep in the event loop, and gives the process's exit status (1, and the error said, when
// the work failed).
using EndHandler = std::function<void(const MaybeError &error)>;
inline int awaitEnd(const char *what, const std::function<void(const EndHandler &ended)> &start)
{
    // As quiet as the reference is told to be (-loglevel error).
    av_log_set_level(AV_LOG_ERROR);
    QEventLoop loop;
    bool ended = false;
    MaybeError error;
    start([&](const MaybeError &e) {
        error = e;
        ended = true;
        loop.quit();
    });
    if (!ended)
        loop.exec();
    if (error)
        std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(error->toString()));
    return error ? 1 : 0;
}

// The work folder is removed at the end unless ZV_BENCH_KEEP=1 is set; then it says where it is.
inline void keepIfAsked(QTemporaryDir &dir)
{
    if (qEnvironmentVariableIntValue("ZV_BENCH_KEEP")) {
        dir.setAutoRemove(false);
        std::printf("files in %s\n", qPrintable(dir.path()));
    }
}

} // namespace zv::bench
