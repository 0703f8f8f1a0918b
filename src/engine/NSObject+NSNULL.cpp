/*
 * Strips JSON nulls from decoded value trees by recursing through QVariant lists and maps; the
 * QJsonValue overload converts to such a tree, cleans it and converts back.
 */
#include "engine/NSObject+NSNULL.h"

#include <QVariantList>
#include <QVariantMap>

namespace zv {

bool isNSNULL(const QVariant &value) { return value.typeId() == QMetaType::Nullptr; }
bool isNSNULL(const QJsonValue &value) { return value.isNull(); }

// Only entries of containers are dropped, so a null passed in as the value itself comes back
// unchanged; [1, null, [null]] becomes [1, []].
QVariant filterNullObject(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QVariantList: {
        QVariantList out;
        for (const QVariant &item : value.toList())
            if (!isNSNULL(item))
                out.append(filterNullObject(item));
        return out;
    }
    case QMetaType::QVariantMap: {
        QVariantMap out;
        const QVariantMap in = value.toMap();
        for (auto it = in.cbegin(); it != in.cend(); ++it)
            if (!isNSNULL(it.value()))
                out.insert(it.key(), filterNullObject(it.value()));
        return out;
    }
    default:
        return value;
    }
}

QJsonValue filterNullObject(const QJsonValue &value)
{
    return QJsonValue::fromVariant(filterNullObject(value.toVariant()));
}

} // namespace zv
