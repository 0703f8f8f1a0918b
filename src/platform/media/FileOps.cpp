/*
 * Replaces and copies files by way of a temporary file in the destination's folder, so that the
 * destination changes in a single rename. replace() tries a plain rename first and falls back on
 * copyOver() when the two paths lie on different file systems. copyOver() takes a free name from
 * uniqueSibling(), copies to it and renames the result over the destination. Failures of both come
 * back as Error values.
 */
#include "platform/media/FileOps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zv::files {
namespace {
Error fileError(const QString &call, const QString &detail)
{
    // Read before anything else here, since building the strings below may change errno.
    const int err = errno;
    return Error(QStringLiteral("Files"), err, QStringLiteral("%1: %2").arg(call, detail), fileFailureText(err));
}


// The process's umask, read without changing it (umask() itself sets it); 022 when it cannot be read.
mode_t currentUmask()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                // "Umask:" is 6 characters long and the number after it is octal: 0022 reads as
                // 18, and uniqueSibling() then grants 0666 & ~022 = 0644.
                const uint mask = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    return mode_t(mask);
            }
        }
    }
    return 022;
}
} // namespace

bool sameFile(const QString &a, const QString &b)
{
    const QString ca = QFileInfo(a).canonicalFilePath();
    // The canonical path of a missing file is empty, so two missing paths do not count as the same
    // file.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

QString uniqueSibling(const QString &path)
{
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : QStringLiteral(".") + info.suffix();
    QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.completeBaseName()
                        + QStringLiteral(".XXXXXX") + suffix);
    file.setAutoRemove(false);
    if (!file.open())
        return {};
    // A temporary file starts private (0600); the file it becomes gets what any new file of the user's gets.
    ::fchmod(file.handle(), 0666 & ~currentUmask());
    return file.fileName();
}

MaybeError replace(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from), dst = QFile::encodeName(to);
    if (std::rename(src.constData(), dst.constData()) == 0)
        return std::nullopt;
    // EXDEV means that the paths are on different file systems, which rename() cannot cross; other
    // errors are final.
    if (errno != EXDEV)
        return fileError(QStringLiteral("rename"), QStringLiteral("%1 -> %2: %3").arg(from, to, QString::fromLocal8Bit(std::strerror(errno))));
    if (auto error = copyOver(from, to))
        return error;
    QFile::remove(from);
    return std::nullopt;
}

MaybeError copyOver(const QString &from, const QString &to)
{
    if (sameFile(from, to))
        return std::nullopt;
    const QString temp = uniqueSibling(to);
    if (temp.isEmpty())
        return fileError(QStringLiteral("create"), QFileInfo(to).absolutePath());
    // QFile::copy refuses a target that exists, so the empty placeholder goes and only its name is
    // used.
    QFile::remove(temp);
    if (!QFile::copy(from, temp)) {
        QFile::remove(temp);
        return Error(QStringLiteral("Files"), 0, QStringLiteral("copy %1 -> %2 failed").arg(from, to));
    }
    const QByteArray src = QFile::encodeName(temp), dst = QFile::encodeName(to);
    if (std::rename(src.constData(), dst.constData()) != 0) {
        Error error = fileError(QStringLiteral("rename"), QString::fromLocal8Bit(std::strerror(errno)));
        QFile::remove(temp);
        return error;
    }
    return std::nullopt;
}

QString withSuffix(const QString &path, const QString &suffix)
{
    const QFileInfo info(path);
    // The extra 1 is the dot: "a/b.mov" has 7 characters, and 7 - 3 - 1 leaves the 3 of "a/b".
    const QString base = info.suffix().isEmpty() ? path : path.left(path.size() - info.suffix().size() - 1);
    return base + suffix;
}

} // namespace zv::files
