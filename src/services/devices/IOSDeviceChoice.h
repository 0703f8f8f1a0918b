#pragma once
// Which iOS device the main controller records from: at most one cable device (iOSDevice) or one sender
// of the receiver (airDevice), never both, kept valid as devices come and go, and the iOS card's
// drop-down that shows the choice.
//
// The controller owns one, hands it every new cable list (setIOSDevices) and every pick, and reads back
// the choice, the drop-down's rows and selection and whether the card's status mark shows. The senders
// are read from the receiver at each call. Main thread only.
#include "services/contracts/RecordDevice.h"
#include "services/devices/IOSDeviceList.h"

#include <QList>
#include <QString>

namespace zv {

class ConnectedSenders;

class IOSDeviceChoice {
public:
    // Reads senders from the given receiver, or from ConnectedSenders::receiver() when none is given.
    explicit IOSDeviceChoice(const ConnectedSenders *receiver = nullptr) : m_receiver(receiver) {}

    // A new cable list (as the system lists muxed capture devices) and the system's default one among
    // them (none when it has none): drops a chosen sender that is no longer open, then chooses again.
    void setIOSDevices(const QList<RecordDevice> &cables, const RecordDevice &defaultCable = {});
    // Chooses a cable device: the given one when it is listed; else, while no sender is chosen, the
    // default cable device; else none, and with no cables and no sender chosen the first open sender.
    void setIOSDevice(const RecordDevice &cable);
    // Chooses a sender (none clears it). The caller follows with setIOSDevice({}) as the lists do.
    void setAirDevice(const RecordDevice &sender) { m_airDevice = sender; }

    // A row of the drop-down was picked, by its position in the rows last shown: a cable device, a sender
    // or, outside the list or for a device that has gone since, neither.
    void selectRow(int index);
    // The Touch Bar or a menu picked this device: a sender becomes airDevice (the cable choice cleared),
    // a cable device becomes iOSDevice (the sender cleared). A device that is no longer listed chooses
    // nothing and answers false.
    bool choose(const RecordDevice &device);

    const QList<RecordDevice> &iOSDevices() const { return m_cables; }
    const RecordDevice &iOSDevice() const { return m_iOSDevice; }
    const RecordDevice &airDevice() const { return m_airDevice; }
    // The device an iOS recording starts on: the sender when one is chosen, else the cable device.
    RecordDevice chosen() const { return m_airDevice.isNone() ? m_iOSDevice : m_airDevice; }

    // The drop-down as last filled: placeholder, rows (names, an empty string for none), images, selection.
    static QString placeholder();
    const IOSDeviceList &rows() const { return m_rows; }
    QStringList rowTitles() const;
    QStringList rowImages() const;
    int selectedRow() const;
    // The card's status mark: a sender is chosen, or a cable device is chosen and this build can record
    // from cable devices.
    bool statusMarkVisible(bool canRecordCableDevices) const;

private:
    QList<RecordDevice> senders() const;
    void fillRows();

    const ConnectedSenders *m_receiver;
    QList<RecordDevice> m_cables;
    RecordDevice m_defaultCable;
    RecordDevice m_iOSDevice;
    RecordDevice m_airDevice;
    IOSDeviceList m_rows;
};

} // namespace zv
