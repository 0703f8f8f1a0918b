// The main controller's device lists: the cameras and cabled devices it offers, kept up to date as they
// are plugged in and out, and the iOS device chosen on the iOS card's drop-down, the main menu's iOS
// submenu and the status item's list. A change refreshes the cards and menus through the mask.
#include "app/ViewController.h"

#include "app/DeviceSources.h"
#include "app/MainWindow.h"
#include "platform/capture/DeviceRegistry.h"
#include "platform/core/Dispatch.h"
#include "platform/core/NotificationCenter.h"
#include "services/devices/IOSDeviceList.h"
#include "ui/menus/BasePopView.h"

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
    if (refreshDeviceLists)
        refreshDeviceLists();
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
    iOSDevice = m_iOSChoice.iOSDevice();
    airDevice = m_iOSChoice.airDevice();
    iOSDeviceBtn->setPlaceHoldString(IOSDeviceChoice::placeholder());
    iOSDeviceBtn->setItems(m_iOSChoice.rowTitles());
    iOSDeviceBtn->setImages(m_iOSChoice.rowImages());
    iOSDeviceBtn->setNeedCover(true);
    iOSDeviceBtn->setIndexOfSelected(std::size_t(std::max(0, m_iOSChoice.selectedRow())));
    QPointer<ViewController> self = this;
    iOSDeviceBtn->hander = [self](std::size_t index) {
        if (!self)
            return;
        self->m_iOSChoice.selectRow(int(index));
        self->showIOSChoice();
    };
    if (deviceStatusView)
        deviceStatusView->setVisible(m_iOSChoice.statusMarkVisible(enableiOSRecorder(modelName ? modelName() : QString())));
}

} // namespace zv
