// The combined iOS device list, the main controller's device choice over it, and the Touch Bar
// scrubber's model.
#include "StatusTestSupport.h"

#include "services/devices/DeviceScrubber.h"
#include "services/devices/IOSDeviceChoice.h"
#include "services/devices/IOSDeviceList.h"
#include "ui/base/TextMeasurer.h"

#include <gtest/gtest.h>

using namespace zv;
using namespace zv::test;

TEST(IOSDeviceList, CablesFirstThenSendersEachWithItsIdentity)
{
    const IOSDeviceList list({cable("A"), cable("")}, {sender("iPad"), sender("")});
    ASSERT_EQ(list.count(), 4);
    QStringList titles, images;
    for (int i = 0; i < list.count(); ++i) {
        titles << IOSDeviceList::menuTitle(list.at(i));
        images << IOSDeviceList::imageName(list.at(i));
    }
    EXPECT_EQ(titles, (QStringList{"[USB]A", "[USB]", "[WiFi]iPad", "[WiFi]"}));
    EXPECT_EQ(images, (QStringList{"home_ic_usb.pdf", "home_ic_usb.pdf", "home_ic_airplay.pdf", "home_ic_airplay.pdf"}));
    EXPECT_EQ(list.at(2).identity, "air-iPad");
    EXPECT_TRUE(list.at(4).isNone());
    EXPECT_TRUE(list.at(-1).isNone());
    EXPECT_EQ(list.indexOf(sender("")), 3);
    EXPECT_EQ(list.indexOf(cable("B")), -1);
    // A name that looks like a format is shown as it is.
    EXPECT_EQ(IOSDeviceList::menuTitle(sender("%1 %2")), "[WiFi]%1 %2");
    // Without a receiver installed there are no senders.
    EXPECT_TRUE(ConnectedSenders::receiver().connectClients().isEmpty());
}

namespace {

struct Choice : ::testing::Test {
    FakeReceiver receiver;
    IOSDeviceChoice choice{&receiver};
};

} // namespace

TEST_F(Choice, AnUnpluggedCableDeviceFallsToTheDefaultOne)
{
    const RecordDevice a = cable("A"), b = cable("B");
    choice.setIOSDevices({a, b}, a);
    EXPECT_EQ(choice.iOSDevice(), a);
    choice.selectRow(1);
    EXPECT_EQ(choice.iOSDevice(), b);
    EXPECT_EQ(choice.selectedRow(), 1);
    choice.setIOSDevices({a}, a);
    EXPECT_EQ(choice.iOSDevice(), a);
    EXPECT_EQ(choice.selectedRow(), 0);
    EXPECT_FALSE(choice.statusMarkVisible(false));
    EXPECT_TRUE(choice.statusMarkVisible(true));
    // Nothing at all: the placeholder, no rows, no mark.
    choice.setIOSDevices({});
    EXPECT_TRUE(choice.chosen().isNone());
    EXPECT_TRUE(choice.rowTitles().isEmpty());
    EXPECT_EQ(IOSDeviceChoice::placeholder(), "iOS Devices");
    EXPECT_FALSE(choice.statusMarkVisible(true));
}

TEST_F(Choice, SendersAreChosenWhenNoCableIsThereAndDroppedWhenTheyGo)
{
    const RecordDevice iPad = sender("iPad"), iPhone = sender("iPhone"), a = cable("A");
    // No cables, one sender connects: it is chosen, row 0, mark shown without the cable capability.
    receiver.open = {iPad};
    choice.setIOSDevices({});
    EXPECT_EQ(choice.airDevice(), iPad);
    EXPECT_EQ(choice.selectedRow(), 0);
    EXPECT_TRUE(choice.statusMarkVisible(false));

    // One cable and two senders: rows are the cable, then both senders; row 2 is the second sender.
    receiver.open = {iPad, iPhone};
    choice.setIOSDevices({a}, a);
    EXPECT_EQ(choice.rowTitles(), (QStringList{"A", "iPad", "iPhone"}));
    EXPECT_EQ(choice.rowImages(), (QStringList{"home_ic_usb.pdf", "home_ic_airplay.pdf", "home_ic_airplay.pdf"}));
    choice.selectRow(2);
    EXPECT_EQ(choice.airDevice(), iPhone);
    EXPECT_TRUE(choice.iOSDevice().isNone());
    EXPECT_EQ(choice.selectedRow(), 2);
    EXPECT_EQ(choice.chosen(), iPhone);

    // iPad goes away before the rows are refilled: row 2 still means the iPhone it showed.
    receiver.open = {iPhone};
    choice.selectRow(2);
    EXPECT_EQ(choice.airDevice(), iPhone);
    // The iPhone's row picked after it went away chooses nothing of it: the default cable device.
    receiver.open = {};
    choice.selectRow(1); // rows now: A, iPhone
    EXPECT_TRUE(choice.airDevice().isNone());
    EXPECT_EQ(choice.chosen(), a);
    // The chosen sender disconnects: the next list drops it and falls to the default cable device.
    receiver.open = {iPhone};
    choice.setIOSDevices({a}, a);
    choice.selectRow(1);
    ASSERT_EQ(choice.airDevice(), iPhone);
    receiver.open = {};
    choice.setIOSDevices({a}, a);
    EXPECT_TRUE(choice.airDevice().isNone());
    EXPECT_EQ(choice.iOSDevice(), a);
}

TEST_F(Choice, PickingADeviceChoosesItAloneOrNothing)
{
    const RecordDevice iPad = sender("iPad"), a = cable("A");
    receiver.open = {iPad};
    choice.setIOSDevices({a}, a);
    EXPECT_TRUE(choice.choose(iPad));
    EXPECT_TRUE(choice.iOSDevice().isNone());
    EXPECT_EQ(choice.airDevice(), iPad);
    EXPECT_TRUE(choice.choose(a));
    EXPECT_TRUE(choice.airDevice().isNone());
    EXPECT_EQ(choice.iOSDevice(), a);
    receiver.open = {};
    EXPECT_FALSE(choice.choose(iPad));
    EXPECT_EQ(choice.chosen(), a);
}

TEST(DeviceScrubber, CellsTheirSizesAndTouches)
{
    kit::FixedWidthMeasurer fake; // 14-pixel font: 7 per character
    kit::ScopedTextMeasurer use(fake);
    EXPECT_TRUE(DeviceScrubber::makesItemForIdentifier(kTouchBarDeviceIdentifier));
    EXPECT_FALSE(DeviceScrubber::makesItemForIdentifier(kTouchBarRecordIdentifier));

    DeviceScrubber scrubber;
    EXPECT_EQ(scrubber.numberOfItems(), 0);
    scrubber.reloadData(IOSDeviceList({cable("iPhone")}, {sender("")}));
    ASSERT_EQ(scrubber.numberOfItems(), 2);
    const DeviceScrubberItem first = scrubber.itemAtIndex(0), second = scrubber.itemAtIndex(1);
    EXPECT_FALSE(first.isAirplay);
    EXPECT_EQ(first.title, "iPhone");
    EXPECT_EQ(first.imageName, "home_ic_usb.pdf");
    EXPECT_TRUE(second.isAirplay);
    EXPECT_EQ(second.imageName, "home_ic_airplay.pdf");
    EXPECT_EQ(scrubber.sizeForItemAtIndex(0), QSizeF(6 * 7 + 35, 30));
    EXPECT_EQ(scrubber.sizeForItemAtIndex(1), QSizeF(35, 30)); // no name yet
    EXPECT_EQ(scrubber.didSelectItemAtIndex(1).identity, "air-");
    EXPECT_TRUE(scrubber.didSelectItemAtIndex(2).isNone());

    // A touch of the sender while a cable device was chosen: only the sender is chosen.
    FakeReceiver receiver;
    receiver.open = {sender("")};
    IOSDeviceChoice choice(&receiver);
    choice.setIOSDevices({cable("iPhone")}, cable("iPhone"));
    ASSERT_TRUE(choice.choose(scrubber.didSelectItemAtIndex(1)));
    EXPECT_TRUE(choice.iOSDevice().isNone());
    EXPECT_EQ(choice.chosen().identity, "air-");
}
