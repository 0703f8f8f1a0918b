#pragma once
// Colours from the hex literals written where they are used ("#333333", the accent "#3B99FC").
#include <QColor>
#include <QString>

#include <exception>
#include <string>

namespace zv {

// Raised for a literal that is not 3, 4, 6 or 8 hex digits long once every "#" is removed: a programming
// error, since the program's colours are its own constants.
class InvalidColorValue : public std::exception {
public:
    explicit InvalidColorValue(const QString &literal);
    const char *what() const noexcept override { return "Invalid color value"; }
    const QString &reason() const { return m_reason; }

private:
    QString m_reason;
};

// "#RGB", "#ARGB", "#RRGGBB" or "#AARRGGBB", any case, every "#" anywhere dropped; a missing alpha is 1.
QColor colorWithHexString(const QString &hexString);
// One component from 0 to 1: the value of the leading hex digits of the substring (0 when there are
// none) / 255, a one-digit substring counting twice ("A" as "AA").
double colorComponentFrom(const QString &string, qsizetype start, qsizetype length);

} // namespace zv
