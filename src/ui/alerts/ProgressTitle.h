#pragma once
// The progress panel's text rules, free of widgets.
#include <QString>

namespace zv::kit {

// Progress clamped to 0..1; a value that is not a number counts as 0.
float clampProgress(float progress);
// The title line: the title followed at once by the percentage without decimals in brackets,
// "Process Video...(42%)".
QString progressTitle(const QString &title, float progress);

} // namespace zv::kit
