// Prints every value of the settings model loaded from the store and base folder given on the command
// line, as one JSON object, so a test can check what a new process reads back.
#include "engine/GeneralSettings.h"
#include "platform/core/UserDefaults.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    zv::UserDefaults store(QString::fromLocal8Bit(argv[1]));
    zv::GeneralSettings settings(store, QString::fromLocal8Bit(argv[2]));
    const QJsonObject values{
        {"showTimerAnimated", settings.showTimerAnimated()},
        {"captureMouseClick", settings.captureMouseClick()},
        {"enabledRecordShortCut", settings.enabledRecordShortCut()},
        {"pausingCuts", QJsonValue::fromVariant(settings.pausingCuts())},
        {"stopCuts", QJsonValue::fromVariant(settings.stopCuts())},
        {"recordAudioType", qint64(settings.recordAudioType())},
        {"screenStartTimer", qint64(settings.screenStartTimer())},
        {"screenRecordDuration", qint64(settings.screenRecordDuration())},
        {"audioRecordDuration", qint64(settings.audioRecordDuration())},
        {"defaultVideoPath", settings.defaultVideoPath()},
        {"defaultAudioPath", settings.defaultAudioPath()},
        {"defaultGIFPath", settings.defaultGIFPath()},
        {"lastEditFilePathArr", QJsonValue::fromVariant(settings.lastEditFilePathArr())},
        {"registShortCuts", settings.registShortCuts()},
        {"disableSystemSleep", settings.disableSystemSleep()},
    };
    std::fputs(QJsonDocument(values).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}
