#pragma once
// The subject of a feedback mail: "%@ - %@(%@);%@;%@ - %@" with the program's display name and "(DMG)",
// its version, its build, the localized title, the machine's "compatible" names run together (their NUL
// separators removed) and the system version. A missing value is an empty text; a missing display name
// drops the "(DMG)" too.
#include <QString>

namespace zv {

QString feedbackSubjectFrom(const QString &displayName, const QString &version, const QString &build,
                            const QString &localizedTitle, QString compatible, const QString &systemVersion);

} // namespace zv
