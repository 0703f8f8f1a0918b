#pragma once
// How the General pane shows a save folder: as the path it is, with the user's home folder written "~"
// ("/home/demo/Videos/Zorvane/Video" shows as "~/Videos/Zorvane/Video"). A folder outside the home
// folder shows its full path; so does one whose path only begins with the home folder's name
// ("/home/demo2/x" is not in "/home/demo").
#include <QString>

namespace zv {

QString folderDisplayText(const QString &folder, const QString &homeFolder);

} // namespace zv
