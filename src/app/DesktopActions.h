#pragma once
// The desktop's file manager and browser as the shell uses them.
#include <QString>

namespace zv {

// Shows the file selected in the file manager (org.freedesktop.FileManager1.ShowItems); where no file
// manager offers that, opens the file's folder. The path goes over D-Bus or as a URL, never through a shell.
void revealInFileManager(const QString &path);
// Opens an https address in the default browser; anything else (an empty or plain-text setting) is
// refused and false returned.
bool openWebPage(const QString &address);

} // namespace zv
