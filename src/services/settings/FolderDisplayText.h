#pragma once
// How the General pane shows a save folder. A folder at or below the base folder of recordings is shown
// short: the base folder's first two folder names, then the folder's path from the base folder's own
// name on ("/home/demo/Videos/Zorvane/Video" with base "/home/demo/Videos/Zorvane" shows as
// "home/demo/Zorvane/Video"). Any other folder shows its full path; so does a path that only contains
// the base folder somewhere inside it, which a plain substring test would cut in the wrong place.
#include <QString>

namespace zv {

QString folderDisplayText(const QString &folder, const QString &baseFolder);

} // namespace zv
