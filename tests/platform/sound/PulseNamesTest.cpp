#include "platform/sound/AudioSystem.h"
#include "platform/sound/PulseNames.h"
#include "platform/sound/TransportMap.h"

#include <gtest/gtest.h>

namespace zv {

TEST(PulseNames, LogicalUIDsRoundTripThroughValidServerNames)
{
    const QString uids[] = {"~:Veltrin_Aggregate:0", "~:Veltrin_StackedOutput:0", "zv_speakers",
                            "alsa_output.pci-0000_00_1f.3.analog-stereo", "a b'c\"d", "zv-uid-_7E", "Ünïcode:1"};
    for (const QString &uid : uids) {
        const QString name = pulseNameForUID(uid);
        for (QChar c : name)
            EXPECT_TRUE((c.isLetterOrNumber() && c.unicode() < 128) || c == '.' || c == '_' || c == '-')
                << name.toStdString();
        EXPECT_EQ(uidForPulseName(name), uid);
    }
    // Plain names are their own name, so devices of the system keep their names.
    EXPECT_EQ(pulseNameForUID("zv_speakers"), "zv_speakers");
    // A server name that only looks like our encoding is kept as it is.
    EXPECT_EQ(uidForPulseName("zv-uid-_ZZ"), "zv-uid-_ZZ");
    EXPECT_EQ(uidForPulseName("zv-uid-_7"), "zv-uid-_7");
    EXPECT_EQ(monitorUIDForOutput("~:Veltrin_StackedOutput:0"), "~:Veltrin_StackedOutput:0.monitor");
    // The server names a sink's monitor "<sink>.monitor": that name is the encoding of "<uid>.monitor".
    EXPECT_EQ(pulseNameForUID("~:Veltrin_StackedOutput:0") + ".monitor",
              pulseNameForUID("~:Veltrin_StackedOutput:0.monitor"));
}

TEST(TransportMap, ServerPropertiesGiveTheTransport)
{
    struct Row {
        std::map<QString, QString> props;
        QString driver, port;
        std::uint32_t expected;
    };
    const Row rows[] = {
        {{{"device.bus", "bluetooth"}}, "module-bluez5-device.c", "", Transport::Bluetooth},
        {{{"device.api", "bluez"}}, "", "", Transport::Bluetooth},
        {{{"device.bus", "usb"}, {"device.form_factor", "headset"}}, "module-alsa-card.c", "", Transport::USB},
        {{{"device.bus", "pci"}, {"device.profile.name", "hdmi-stereo"}}, "module-alsa-card.c", "hdmi-output-0",
         Transport::HDMI},
        {{{"device.bus", "pci"}}, "module-alsa-card.c", "analog-output-speaker", Transport::BuiltIn},
        {{{"device.form_factor", "internal"}}, "", "", Transport::BuiltIn},
        {{{"device.class", "abstract"}}, "module-null-sink.c", "", Transport::Virtual},
        {{}, "module-combine-sink.c", "", Transport::Aggregate},
        {{}, "module-raop-sink.c", "", Transport::AirPlay},
        {{}, "", "", 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(fourCCString(transportFor(r.props, r.driver, r.port)), fourCCString(r.expected))
            << r.driver.toStdString() << " " << r.port.toStdString();
}

TEST(PortCode, StableNonZeroAndDistinct)
{
    EXPECT_EQ(portCode("analog-output-speaker"), portCode("analog-output-speaker"));
    EXPECT_NE(portCode("analog-output-speaker"), portCode("analog-output-headphones"));
    EXPECT_NE(portCode(""), 0u);
}

} // namespace zv
