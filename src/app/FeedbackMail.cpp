/*
 * Builds the subject in two steps: a plain function formats the texts it is given, and the
 * delegate's method gathers them from the application and the machine.
 */
#include "app/FeedbackMail.h"

namespace zv {

QString feedbackSubjectFrom(const QString &displayName, const QString &version, const QString &build,
                            const QString &localizedTitle, QString compatible, const QString &systemVersion)
{
    compatible.remove(QChar(0));
    const QString name = displayName.isEmpty() ? QString() : displayName + QStringLiteral("(DMG)");
    // The multi-argument arg() fills all markers in one pass, so a "%1" inside a title stays text.
    // "App", "1.2" and "7" begin the subject as "App(DMG) - 1.2(7);".
    return QStringLiteral("%1 - %2(%3);%4;%5 - %6")
        .arg(name, version, build, localizedTitle, compatible, systemVersion);
}

} // namespace zv

#include "app/AppDelegate.h"
#include "engine/MachineInfo.h"
#include "platform/core/Strings.h"

#include <QCoreApplication>
#include <QGuiApplication>

namespace zv {

QString AppDelegate::feedbackSubject(const char *title)
{
    return feedbackSubjectFrom(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationVersion(),
                               QString::number(ZORVANE_BUILD), localized(title), GetCompatible(), GetSystemVersion());
}

} // namespace zv
