#pragma once
// The device a recording of kind 4 is made from, as menus and status requests carry it: its identity,
// never its position in some list, so that a menu built a while ago cannot start another device than the
// one its entry shows. Whoever acts on it looks the identity up in the current device list and does
// nothing when the device has gone.
#include <QMetaType>
#include <QString>

namespace zv {

struct RecordDevice {
    enum class Type {
        None,    // no device, or one the shell does not know
        Capture, // a capture device on a cable (identity: its unique id)
        Air,     // a mirroring sender of the receiver (identity: its connection id)
    };
    Type type = Type::None;
    QString identity;
    QString name; // shown as "[USB]%@" or "[WiFi]%@"

    bool isNone() const { return type == Type::None || identity.isEmpty(); }
    bool operator==(const RecordDevice &o) const { return type == o.type && identity == o.identity; }
};

} // namespace zv

// Menu items carry the device in their data: QAction::setData(QVariant::fromValue(device)).
Q_DECLARE_METATYPE(zv::RecordDevice)
