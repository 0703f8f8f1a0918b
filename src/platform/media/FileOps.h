#pragma once
// File operations shared by the writers, the joiner and the exporter, done so that a file that a user
// may still need is never lost: new files are written beside their destination under a unique name and
// moved over it only when complete.
#include "platform/core/Error.h"

#include <QString>

namespace zv::files {

// Whether two paths name the same existing file (symbolic links and "." / ".." resolved).
bool sameFile(const QString &a, const QString &b);
// A new, empty file beside `path` with a unique name that keeps `path`'s extension; empty on failure. It
// has the permissions of any new file of the user's (read and write as the umask allows), so the file
// it becomes is not left private to the user.
QString uniqueSibling(const QString &path);
// Moves `from` over `to` (replacing `to`); across file systems it copies and then removes `from`.
MaybeError replace(const QString &from, const QString &to);
// Copies `from` to `to` through a file beside `to`, so `to` is either the old file or the whole copy.
MaybeError copyOver(const QString &from, const QString &to);
// `path` less its extension, with `suffix` after it: ("a/b.mov", "-final.mp4") -> "a/b-final.mp4".
QString withSuffix(const QString &path, const QString &suffix);

} // namespace zv::files
