#pragma once
// The size field's input rules, free of widgets.
//
//  - a step up adds 1 with no upper bound other than the largest int (it saturates there);
//  - a step down goes to 20 from 20 or less (a typed 5 jumps up to 20), else subtracts 1;
//  - typed text counts by its integer value: leading blanks, an optional sign, then the leading digits;
//    text without leading digits counts as 0; values beyond the int range saturate. There are no other
//    bounds: the window that owns the field clamps the size to its screen.
#include <QString>

namespace zv::kit {

int sizeAfterAscend(int size);
int sizeAfterDescend(int size);
int sizeFromTypedText(const QString &text);

} // namespace zv::kit
