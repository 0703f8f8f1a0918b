/*
 * Renames a file within its own folder without replacing an existing one. moveToFinalName builds
 * the target path and calls moveFileNoReplace, which tries a no-replace rename, then a hard link
 * where such renames are unsupported, and copies only when the system reports two different file
 * systems. On failure the old path comes back with the error, so the returned path is the one to
 * go on using.
 */
#include "app/FinalName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zv {

QString finalBaseName(const QDateTime &when)
{
    // Seventeen digits from the year down to the millisecond, largest unit first, so sorting by
    // name follows the clock.
    return when.toString(QStringLiteral("yyyyMMddHHmmsszzz"));
}

QString finalPath(const QString &file, const QString &baseName)
{
    const QFileInfo info(file);
    // Only the part after the last dot is kept: "a.tar.gz" with the base name "x" becomes "x.gz".
    const QString suffix = info.suffix();
    QString name = baseName;
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return info.dir().filePath(name);
}

namespace {

Error moveError(const QString &from, const QString &to, int err, const char *what)
{
    return Error(QStringLiteral("FileMove"), err,
                 QStringLiteral("%1 %2 to %3: %4")
                     .arg(QString::fromLatin1(what), from, to, QString::fromLocal8Bit(std::strerror(err))),
                 fileFailureText(err));
}

// Copies from into a new file beside to, then links it in under to (link() never replaces), then removes
// the copy's temporary name. The source stays; the caller removes it once this succeeded.
MaybeError copyNoReplace(const QByteArray &from, const QByteArray &to, const QString &fromText,
                         const QString &toText)
{
    const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return moveError(fromText, toText, errno, "open");
    struct stat st = {};
    ::fstat(in, &st);
    // The temporary file lies in the target's folder because link() works only within one file
    // system. mkostemp replaces the six X's and creates the file readable by its owner alone,
    // hence the fchmod to the source's mode.
    QByteArray tmp = to + ".partXXXXXX";
    const int out = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (out < 0) {
        // Saved first, since close() may overwrite errno.
        const int err = errno;
        ::close(in);
        return moveError(fromText, toText, err, "create");
    }
    ::fchmod(out, st.st_mode & 07777);
    int err = 0;
    char buf[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in, buf, sizeof buf);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            break;
        }
        // write() may take less than asked: if 40000 of 65536 bytes are written, the next round
        // starts at offset 40000 with 25536 left.
        for (ssize_t off = 0; off < n;) {
            const ssize_t w = ::write(out, buf + off, size_t(n - off));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                err = errno;
                break;
            }
            off += w;
        }
        if (err)
            break;
    }
    // The data must reach the disk before the target name appears, because the caller deletes the
    // source after success.
    if (!err && ::fsync(out) != 0)
        err = errno;
    ::close(in);
    // close() can still report a write error; an earlier error takes precedence.
    if (::close(out) != 0 && !err)
        err = errno;
    if (!err && ::link(tmp.constData(), to.constData()) != 0)
        err = errno;
    ::unlink(tmp.constData());
    if (err)
        return moveError(fromText, toText, err, "copy");
    return std::nullopt;
}

} // namespace

MaybeError moveFileNoReplace(const QString &from, const QString &to)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return std::nullopt;
    int err = errno;
    if (err == EINVAL || err == ENOSYS) {
        // A file system without no-replace renames: link() gives the same guarantee on one file system.
        if (::link(src.constData(), dst.constData()) == 0) {
            ::unlink(src.constData());
            return std::nullopt;
        }
        err = errno;
    }
    // A taken target (EEXIST) ends here like other errors, with the source untouched; only EXDEV
    // goes on to the copy.
    if (err != EXDEV)
        return moveError(from, to, err, "move");
    if (auto failed = copyNoReplace(src, dst, from, to))
        return failed;
    // The target is complete by now, so a source that cannot be removed is logged and the move
    // still counts as done, leaving both files.
    if (::unlink(src.constData()) != 0)
        logFailure("unlink", errno, from);
    return std::nullopt;
}

FinalMove moveToFinalName(const QString &file, const QString &baseName)
{
    const QString target = finalPath(file, baseName);
    if (auto err = moveFileNoReplace(file, target)) {
        logFailure(*err);
        return {file, err};
    }
    return {target, std::nullopt};
}

} // namespace zv
