#pragma once
// The usage events of a screen recording's start: "Screen_Record" with "Status" = "Start_Record", then
// "Screen_Record" with the chosen quality's title and the selection's size, each side given only to the
// nearest hundred points so the event tells the kind of recording, not the user's exact layout.
#include <QSizeF>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace zv {

struct UsageEvent {
    QString name;
    QVariantMap properties;
};

// The nearest multiple of 100; a value halfway between two goes to the even multiple (250 -> 200,
// 350 -> 400).
double roundedToHundred(double value);
// "%.0f x %.0f" of both sides so rounded.
QString usageSizeText(QSizeF size);
std::vector<UsageEvent> screenRecordUsageEvents(const QString &qualityTitle, QSizeF selectSize);

} // namespace zv
