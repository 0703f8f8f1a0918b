#pragma once
// Showing a recording's files in the desktop's file manager.
#include <QString>
#include <QStringList>

namespace zv {

// What the player selects for its movie and its separate sound file: the movie when it exists, else the
// folder that holds it; and the sound file when it exists (an empty path counts as none).
QStringList revealItemsFor(const QString &moviePath, const QString &soundPath);

// Selects the items in the file manager (org.freedesktop.FileManager1.ShowItems on the session bus);
// where no file manager answers, opens the first item's folder. Paths travel as file URIs over D-Bus or
// to the desktop's URL opener, never through a shell.
void showItemsInFileManager(const QStringList &paths);

} // namespace zv
