/*
 * Cleans both paths before comparing them, so trailing or doubled slashes make no difference.
 */
#include "services/settings/FolderDisplayText.h"

#include <QDir>

namespace zv {

QString folderDisplayText(const QString &folder, const QString &homeFolder)
{
    const QString path = QDir::cleanPath(folder);
    const QString home = QDir::cleanPath(homeFolder);
    // An empty home would make the prefix "/" and show "/usr" as "~/usr".
    if (home.isEmpty() || home == QStringLiteral("/"))
        return path;
    if (path == home)
        return QStringLiteral("~");
    if (path.startsWith(home + QLatin1Char('/')))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace zv
