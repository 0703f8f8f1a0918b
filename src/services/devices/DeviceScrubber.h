#pragma once
// The Touch Bar's device scrubber, as a model: this desktop has no Touch Bar, so the items, their
// contents and sizes and what a touch does are kept (and tested) without an on-screen form.
//
// The main window's Touch Bar offers one popover item, kPopoverIdentifier; its popover holds one item,
// kDeviceItemIdentifier, a scrubber over the combined iOS device list (cable devices, then senders).
// Touching a cell chooses that device, starts an iOS recording and closes the popover; the main
// controller carries that out with the device touch() answers. Main thread only.
#include "services/contracts/RecordDevice.h"
#include "services/devices/IOSDeviceList.h"

#include <QSizeF>
#include <QString>

namespace zv {

inline constexpr char kTouchBarRecordIdentifier[] = "com.caldrith.record";
inline constexpr char kTouchBarDeviceIdentifier[] = "com.caldrith.record.device";

// One cell of the scrubber (DeviceScrubberItemView): the image says cable or sender.
struct DeviceScrubberItem {
    bool isAirplay = false;
    QString title;     // the device's name, empty while it has none
    QString imageName; // "home_ic_airplay.pdf" or "home_ic_usb.pdf"
};

class DeviceScrubber {
public:
    // Whether the main controller makes an item for this identifier: only the device scrubber.
    static bool makesItemForIdentifier(const QString &identifier);

    // Shows a new list (the main controller reloads it whenever the device lists change).
    void reloadData(const IOSDeviceList &list) { m_list = list; }
    const IOSDeviceList &list() const { return m_list; }

    int numberOfItems() const { return m_list.count(); }
    DeviceScrubberItem itemAtIndex(int index) const;
    // The measured title ("Helvetica Neue" 14, unbounded) plus 35 points wide, 30 high.
    QSizeF sizeForItemAtIndex(int index) const;
    // The device of the touched cell, as shown; no device outside the list.
    RecordDevice didSelectItemAtIndex(int index) const { return m_list.at(index); }

private:
    IOSDeviceList m_list;
};

} // namespace zv
