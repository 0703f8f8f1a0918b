#include "ui/controls/SizeInputRules.h"

#include <limits>

namespace zv::kit {

int sizeAfterAscend(int size)
{
    return size == std::numeric_limits<int>::max() ? size : size + 1;
}

int sizeAfterDescend(int size) { return size <= 20 ? 20 : size - 1; }

int sizeFromTypedText(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i].isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    // Accumulate as a negative number: its range reaches one further than the positive one.
    constexpr long long lowest = std::numeric_limits<int>::min();
    long long value = 0;
    for (; i < n && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        value = value * 10 - (text[i].unicode() - '0');
        if (value < lowest) {
            value = lowest - 1; // beyond range: saturate below, keep reading no further
            break;
        }
    }
    if (negative)
        return value < lowest ? std::numeric_limits<int>::min() : int(value);
    if (value < -static_cast<long long>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(-value);
}

} // namespace zv::kit
