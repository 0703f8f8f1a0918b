#pragma once
// Finished recordings get a name made from the date and time: "yyyyMMddHHmmssSSS" and the file's own
// extension, in the file's own folder. The move to that name never replaces another file: when the name
// is taken, or the move fails for any other reason, the recording stays where it is under its raw name
// and the caller learns why.
#include "platform/core/Error.h"

#include <QDateTime>
#include <QString>

namespace zv {

// "yyyyMMddHHmmssSSS" of the local date and time (17 digits, milliseconds last).
QString finalBaseName(const QDateTime &when = QDateTime::currentDateTime());

// The path of file under the base name in its own folder, keeping its extension ("a/x.mp4" → "a/<base>.mp4").
QString finalPath(const QString &file, const QString &baseName);

// Moves from → to without ever replacing a file at to. Works across file systems (copy, then remove the
// source once the copy is complete). On failure nothing at to is touched and from is left as it was.
MaybeError moveFileNoReplace(const QString &from, const QString &to);

struct FinalMove {
    QString path;      // where the file lies now: the final name, or the raw file after a failure
    MaybeError error;  // why it kept its raw name
};
// Moves file to its final name under baseName (finalPath); see moveFileNoReplace.
FinalMove moveToFinalName(const QString &file, const QString &baseName);

} // namespace zv
