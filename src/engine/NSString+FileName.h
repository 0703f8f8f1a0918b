#pragma once
#include <QString>
#include <QStringList>

#include <optional>

namespace zv {

// name itself when contents does not hold it; otherwise the first free "<base><separator><n>.<ext>" for
// n = 1, 2, ... A base that already ends in "<separator><digits>" is cut before that suffix first, so
// "clip 3.mp4" yields "clip 1.mp4" (or the next free number). The separator is " " when none is given.
QString validNameForContents(const QString &name, const QStringList &contents,
                             const std::optional<QString> &expandString = std::nullopt);

} // namespace zv
