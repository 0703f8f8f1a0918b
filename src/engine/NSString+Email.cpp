#include "engine/NSString+Email.h"

#include <QRegularExpression>

namespace zv {

bool isValidEmail(const QString &text)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Z0-9a-z\\._%+-]+@([A-Za-z0-9-]+\\.)+[A-Za-z]{2,4}")));
    return pattern.match(text).hasMatch();
}

} // namespace zv
