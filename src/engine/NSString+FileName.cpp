#include "engine/NSString+FileName.h"

#include <QRegularExpression>

namespace zv {

namespace {

// The extension of the last path component (text after its last "."), as path names count it: a leading
// dot (".profile") or a trailing one does not start an extension.
qsizetype extensionDot(const QString &name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1 || dot == name.size() - 1)
        return -1;
    return dot;
}

} // namespace

QString validNameForContents(const QString &name, const QStringList &contents, const std::optional<QString> &expandString)
{
    if (!contents.contains(name))
        return name;
    const QString separator = expandString.value_or(QStringLiteral(" "));
    const qsizetype dot = extensionDot(name);
    QString base = dot < 0 ? name : name.left(dot);
    const QString extension = dot < 0 ? QString() : name.mid(dot);

    static const QRegularExpression digitsOnly(QStringLiteral("^[0-9]+$"));
    if (!separator.isEmpty()) {
        const qsizetype at = base.indexOf(separator);
        if (at >= 0 && digitsOnly.match(base.mid(at + separator.size())).hasMatch())
            base.truncate(at);
    }
    for (qint64 counter = 1;; ++counter) {
        const QString candidate = base + separator + QString::number(counter) + extension;
        if (!contents.contains(candidate))
            return candidate;
    }
}

} // namespace zv
