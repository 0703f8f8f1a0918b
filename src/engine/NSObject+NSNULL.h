#pragma once
// JSON nulls in decoded answers. A null is the JSON null (QJsonValue::Null) or, in a QVariant tree, a
// value of type std::nullptr_t (what QJsonValue::toVariant gives for null). An invalid QVariant (no value
// at all) is not a null.
#include <QJsonValue>
#include <QVariant>

namespace zv {

bool isNSNULL(const QVariant &value);
bool isNSNULL(const QJsonValue &value);
// A deep copy without nulls: null elements of lists are dropped, map entries whose value is null are
// dropped, every other value is kept (nested lists and maps cleaned the same way).
QVariant filterNullObject(const QVariant &value);
QJsonValue filterNullObject(const QJsonValue &value);

} // namespace zv
