// The main controller's device lists: the cameras and cabled devices it offers, kept up to date as they
// are plugged in and out, and the iOS device chosen on the iOS card's drop-down, the main menu's iOS
// submenu and the status item's list; the launcher records the chosen one. A change refreshes the cards
// and menus through the mask.
#include "app/ViewController.h"

#include "app/DeviceSources.h"
#include "app/MainWindow.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "services/devices/IOSDeviceList.h"

#include <QAction>
#include <QMenu>

namespace zv {

void ViewController::registerDeviceNotifications()
{
    unregisterDeviceNotifications();
    QPointer<ViewController> self = this;
    // Handled on the next pass of the loop, once whoever posted has finished.
    auto changed = [self](const Notification &) {
        Dispatch::main(self.data(), [self] {
            if (self)
                self->deviceListsChanged();
        });
    };
    NotificationCenter &centre = NotificationCenter::defaultCenter();
    m_deviceObservers.push_back(centre.addObserver(kCaptureDeviceWasConnectedNotification, changed, this));
    m_deviceObservers.push_back(centre.addObserver(kCaptureDeviceWasDisconnectedNotification, changed, this));
}

void ViewController::unregisterDeviceNotifications()
{
    for (auto token : m_deviceObservers)
        NotificationCenter::defaultCenter().removeObserver(token);
    m_deviceObservers.clear();
}

void ViewController::deviceListsChanged()
{
    setIOSDevices(DeviceSources::shared().cables());
    setRecodeType(m_recodeType);
}

void ViewController::setIOSDevices(const QList<RecordDevice> &cables)
{
    // The first cable device stands for the system's default one.
    m_iOSChoice.setIOSDevices(cables, cables.isEmpty() ? RecordDevice{} : cables.first());
    showIOSChoice();
    emit deviceListsRefreshed();
    // The iOS item's enabled state follows the mask (setRecodeType), which runs after every change.
    QAction *item = nIOSRMenuItem();
    QMenu *submenu = item ? item->menu() : nullptr;
    if (!submenu || !MainWindow::shared() || !MainWindow::shared()->isVisible())
        return;
    submenu->clear();
    const IOSDeviceList list(cables, m_iOSChoice.rows().senders());
    for (int i = 0; i < list.count(); ++i) {
        const RecordDevice device = list.at(i);
        QAction *entry = submenu->addAction(IOSDeviceList::menuTitle(device));
        entry->setData(QVariant::fromValue(device));
    }
}

void ViewController::showIOSChoice()
{
    m_launcher->iOSDevice = m_iOSChoice.iOSDevice();
    m_launcher->airDevice = m_iOSChoice.airDevice();
    m_view->showIOSChoice(m_iOSChoice, m_iOSChoice.statusMarkVisible(enableiOSRecorder(m_ports->modelName())));
}

void ViewController::m_iOSRecord(QAction *sender)
{
    if (!sender || !sender->data().canConvert<RecordDevice>())
        return;
    const RecordDevice device = sender->data().value<RecordDevice>();
    if (device.type == RecordDevice::Type::Capture) {
        m_launcher->iOSDevice = device;
        m_launcher->airDevice = {};
    } else if (device.type == RecordDevice::Type::Air) {
        m_launcher->airDevice = device;
        m_launcher->iOSDevice = {};
    } else {
        return;
    }
    // The card's drop-down shows the device picked from the menu.
    if (m_iOSChoice.choose(device))
        showIOSChoice();
    m_launcher->iOSRecod();
}

} // namespace zv
