/*
 * Builds the two events for a recording's start, with the selection's sides coarsened before they
 * become text.
 */
#include "screen/window/ScreenUsageEvents.h"

#include <cmath>

namespace zv {

double roundedToHundred(double value)
{
    const double q = value / 100.0;
    double whole = std::floor(q);
    const double rest = q - whole;
    // Flooring keeps rest in 0 to 1 for negatives too: -150 gives whole -2 and rest 0.5, and as -2
    // is even the result is -200.
    if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return whole * 100.0;
}

QString usageSizeText(QSizeF size)
{
    return QString::asprintf("%.0f x %.0f", roundedToHundred(size.width()), roundedToHundred(size.height()));
}

std::vector<UsageEvent> screenRecordUsageEvents(const QString &qualityTitle, QSizeF selectSize)
{
    const QString name = QStringLiteral("Screen_Record");
    return {{name, {{QStringLiteral("Status"), QStringLiteral("Start_Record")}}},
            {name, {{QStringLiteral("Quality"), qualityTitle}, {QStringLiteral("Size"), usageSizeText(selectSize)}}}};
}

} // namespace zv
