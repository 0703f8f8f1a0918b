/*
 * Picks which paths stand for a recording and asks the desktop's file manager over D-Bus to select
 * them, falling back to opening a folder when that call fails.
 */
#include "player/FileReveal.h"

#include "platform/core/Error.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace zv {

QStringList revealItemsFor(const QString &moviePath, const QString &soundPath)
{
    QStringList items;
    const QFileInfo movie(moviePath);
    items << (movie.exists() ? movie.absoluteFilePath() : movie.absolutePath());
    if (!soundPath.isEmpty() && QFileInfo::exists(soundPath))
        items << QFileInfo(soundPath).absoluteFilePath();
    return items;
}

void showItemsInFileManager(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    QStringList uris;
    for (const QString &path : paths)
        uris << QUrl::fromLocalFile(path).toString();
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // Blocks the calling thread for up to 3000 ms; a timeout or a missing service yields an error
    // message, not a reply, and leads to the fallback.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    logFailure("ShowItems", 0, reply.errorMessage());
    const QFileInfo first(paths.first());
    // The first item may itself be a folder, as revealItemsFor gives for a missing movie;
    // absolutePath() would then open its parent.
    QDesktopServices::openUrl(QUrl::fromLocalFile(first.isDir() ? first.absoluteFilePath() : first.absolutePath()));
}

} // namespace zv
