#include "app/update/UpdateChecks.h"

#include "app/update/UpdateChecker.h"
#include "platform/core/Dispatch.h"
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <QPointer>

namespace zv {

void startUpdateChecks(QObject *owner, std::function<QString()> productPage)
{
    auto *notifier = new DesktopNotifier();
    auto *checker = new UpdateChecker(UserDefaults::standard(), *notifier, QCoreApplication::applicationVersion(),
                                      ZORVANE_BUILD);
    checker->setParent(owner);
    // The checker's child, so that it outlives the checker's own destructor, which still uses it.
    notifier->setParent(checker);
    checker->productPage = std::move(productPage);
    QPointer<UpdateChecker> guarded(checker);
    Dispatch::after(0.1, checker, [guarded] {
        if (guarded)
            guarded->autoCheckUpdate();
    });
}

} // namespace zv
