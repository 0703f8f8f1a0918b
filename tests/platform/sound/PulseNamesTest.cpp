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

TEST(TransportMap, ServerPropertiesGiveTheTransportOnEitherServer)
{
    // PulseAudio names the making module's source file as the driver; PipeWire names "PipeWire" for every
    // device, so what both tell alike is the module that made the device and the properties.
    struct Row {
        std::map<QString, QString> props;
        QString driver, module, port;
        std::uint32_t expected;
    };
    const QString pw = QStringLiteral("PipeWire");
    const Row rows[] = {
        {{{"device.bus", "bluetooth"}}, "module-bluez5-device.c", "module-bluez5-device", "", Transport::Bluetooth},
        {{{"device.api", "bluez"}}, "", "", "", Transport::Bluetooth},
        {{{"device.api", "bluez5"}}, pw, "", "", Transport::Bluetooth},
        {{{"device.bus", "usb"}, {"device.form_factor", "headset"}}, "module-alsa-card.c", "", "", Transport::USB},
        {{{"device.bus", "usb"}, {"device.api", "alsa"}}, pw, "", "", Transport::USB},
        {{{"device.bus", "pci"}, {"device.profile.name", "hdmi-stereo"}}, "module-alsa-card.c", "", "hdmi-output-0",
         Transport::HDMI},
        {{{"device.bus", "pci"}}, "module-alsa-card.c", "", "analog-output-speaker", Transport::BuiltIn},
        {{{"device.bus", "pci"}, {"device.api", "alsa"}}, pw, "", "analog-output-speaker", Transport::BuiltIn},
        {{{"device.form_factor", "internal"}}, "", "", "", Transport::BuiltIn},
        {{{"device.class", "abstract"}}, "module-null-sink.c", "module-null-sink", "", Transport::Virtual},
        {{{"factory.name", "support.null-audio-sink"}}, pw, "module-null-sink", "", Transport::Virtual},
        {{{"device.class", "filter"}}, pw, "module-remap-source", "", Transport::Virtual},
        {{{"device.class", "filter"}}, "module-combine-sink.c", "module-combine-sink", "", Transport::Aggregate},
        {{}, pw, "module-combine-sink", "", Transport::Aggregate},
        {{}, "module-raop-sink.c", "", "", Transport::AirPlay},
        {{}, pw, "module-raop-sink", "", Transport::AirPlay},
        {{}, pw, "", "", 0},
        {{}, "", "", "", 0},
    };
    for (const Row &r : rows)
        EXPECT_EQ(fourCCString(transportFor(r.props, r.driver, r.module, r.port)), fourCCString(r.expected))
            << r.driver.toStdString() << " " << r.module.toStdString() << " " << r.port.toStdString();
}

TEST(PortCode, StableNonZeroAndDistinct)
{
    EXPECT_EQ(portCode("analog-output-speaker"), portCode("analog-output-speaker"));
    EXPECT_NE(portCode("analog-output-speaker"), portCode("analog-output-headphones"));
    EXPECT_NE(portCode(""), 0u);
}

} // namespace zv
