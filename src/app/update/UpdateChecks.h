#pragma once
// The program's update checks: one checker on the desktop's notification service, first run 0.1 s from
// now, then hourly (UpdateChecker.h). Both live as long as owner.
#include <QObject>
#include <QString>

#include <functional>

namespace zv {

void startUpdateChecks(QObject *owner, std::function<QString()> productPage);

} // namespace zv
