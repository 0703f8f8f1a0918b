#include "services/settings/FolderDisplayText.h"

#include <QStringList>

namespace zv {

QString folderDisplayText(const QString &folder, const QString &baseFolder)
{
    const bool under = folder == baseFolder || folder.startsWith(baseFolder + QLatin1Char('/'));
    const QStringList pieces = baseFolder.split(QLatin1Char('/'));
    const qsizetype parentLength = baseFolder.lastIndexOf(QLatin1Char('/'));
    if (!under || pieces.size() < 3 || parentLength < 0)
        return folder;
    return QStringLiteral("%1/%2%3").arg(pieces[1], pieces[2], folder.mid(parentLength));
}

} // namespace zv
