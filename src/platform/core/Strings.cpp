/*
 * Looks texts up in Qt's translation system under the context "Zorvane", with a translator that
 * installTranslations() loads from the resources for the current locale.
 */
#include "platform/core/Strings.h"

#include <QCoreApplication>
#include <QLocale>
#include <QTranslator>

namespace zv {

QString localized(const char *key)
{
    return QCoreApplication::translate("Zorvane", key);
}

void installTranslations()
{
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QLocale(), QStringLiteral("zorvane"), QStringLiteral("_"), QStringLiteral(":/translations")))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace zv
