// The device model and the routing centre's choices on an in-memory server.
#include "audio/AVCaptureDevice+Plug.h"
#include "audio/AVCaptureDevice+Recognize.h"
#include "audio/AudioDeviceWords.h"
#include "audio/AutoAudioCenter.h"
#include "audio/TDAudioDevice+Recognize.h"

#include "FakeAudioSystem.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zv {

namespace {
// One device to put on the in-memory server. The active value is a zero-based index into the
// ports: with speaker and headphones listed, 1 selects the headphones.
struct Dev {
    bool input;
    QString uid, name;
    std::uint32_t transport = 0;
    std::vector<QString> ports = {};
    int active = 0;
};

// Adds the devices in the order given. Tests rely on it, both for indexes such as outs[2] and for
// choices that fall to the first real device.
void fill(test::FakeAudioSystem &fake, const std::vector<Dev> &devs)
{
    for (const Dev &d : devs)
        fake.add(d.input, d.uid, d.name, d.transport, d.ports, d.active);
}

const std::uint32_t bltn = Transport::BuiltIn, blue = Transport::Bluetooth, usb = Transport::USB,
                    hdmi = Transport::HDMI;
} // namespace

TEST(TDAudioDevice, DisplayNameRule)
{
    struct Row {
        QString device, source;
        std::size_t sources;
        std::uint32_t transport;
        QString expected;
    };
    // With a single source the source name stands alone, as in "Line Out", except over AirPlay,
    // where the device name stays in front. With several sources both names are joined, unless
    // they are equal, and without a source the device name is used.
    const Row rows[] = {
        {"Built-in Output", "Internal Speakers", 2, bltn, "Built-in Output: Internal Speakers"},
        {"Built-in Output", "Headphones", 2, bltn, "Built-in Output: Headphones"},
        {"USB Dac", "Line Out", 1, usb, "Line Out"},
        {"Living Room", "Speaker", 1, Transport::AirPlay, "Living Room: Speaker"},
        {"Plain", "", 0, 0, "Plain"},
        {"Same", "Same", 2, bltn, "Same"},
    };
    for (const Row &r : rows)
        EXPECT_EQ(audioDeviceDisplayName(r.device, r.source, r.sources, r.transport), r.expected);
}

TEST(TDAudioDeviceCenter, EntriesPerPortAndTheSelectedOne)
{
    test::FakeAudioSystem fake;
    // The first card has two ports and gives two entries, so two output devices make three
    // entries: 0 and 1 share the card's id, and 2 is the device without ports, whose source type
    // is 0.
    fill(fake, {{false, "alsa_output.pci-0000_00_1f.3.analog-stereo", "Built-in Audio", bltn,
                 {"analog-output-speaker", "analog-output-headphones"}, 1},
                {false, "zv_other", "Other"},
                {true, "zv_mic", "Mic"}});
    TDAudioDeviceCenter dc;
    const auto outs = *dc.outputDevices();
    ASSERT_EQ(outs.size(), 3u);
    EXPECT_EQ(outs[0].coreAudioDeviceID(), outs[1].coreAudioDeviceID());
    EXPECT_EQ(outs[0].name(), "Built-in Audio: Analog-output-speaker");
    EXPECT_EQ(outs[2].coreAudioSourceType(), 0u);
    EXPECT_EQ(dc.inputDevices()->size(), 1u) << "an output-only device is not an input";

    const std::uint32_t id = outs[0].coreAudioDeviceID();
    // A device id alone does not name one entry when there are several ports; the lookup settles
    // it by the port selected on the server, here index 1.
    EXPECT_EQ(dc.deviceWithID(id, false), outs[1]) << "the entry of the selected port";
    // Selected port unreadable: the device's own first entry, never the next device's.
    fake.list(false)[0].activePort = 0;
    EXPECT_EQ(dc.deviceWithID(id, false), outs[0]);
    EXPECT_FALSE(dc.deviceWithID(id, true)) << "inputs and outputs are apart";
    // The same entry is fetched a second time: equal entries must have equal hashes, or an
    // unordered container would not find them again.
    EXPECT_EQ(std::hash<TDAudioDevice>{}(outs[0]), std::hash<TDAudioDevice>{}(*dc.deviceWithID(id, false)));

    // No entry: no call at all. An entry of another port: default and port change.
    fake.changes = 0;
    dc.setSelectedOutputDevice(std::nullopt);
    EXPECT_EQ(fake.changes, 0);
    // Choosing an entry sets two things on the server, the default device by its UID and the
    // active port by its code.
    dc.setSelectedOutputDevice(outs[1]);
    EXPECT_EQ(fake.current.output, outs[1].coreAudioDeviceUID());
    EXPECT_EQ(fake.list(false)[0].activePort, portCode("analog-output-headphones"));
}

TEST(TDAudioDeviceCenter, VolumeOnTheStereoPairOrMono)
{
    test::FakeAudioSystem fake;
    // NaN means that there is no volume to report, which keeps it apart from a real volume of 0. A
    // server that is not available gives the same answer at the end of this test.
    EXPECT_TRUE(std::isnan(TDAudioDeviceCenter().inputVolume())) << "no default input";
    auto &quad = fake.add(true, "quad", "Quad");
    quad.channels = {AudioChannel::Other, AudioChannel::FrontLeft, AudioChannel::FrontRight, AudioChannel::Other};
    // Four different raw values, so the check after the write shows which channels were touched.
    quad.volume = {1, 2, 3, 4};
    fake.add(false, "mono", "Mono").channels = {AudioChannel::Mono};
    fake.list(false)[0].volume = {VolumeNorm / 4};
    fake.list(false)[0].muted = true;
    // The output comes first and the input second, so "mono" plays and "quad" records.
    fake.current = {"mono", "quad"};
    TDAudioDeviceCenter dc;
    EXPECT_FLOAT_EQ(dc.setInputVolume(0.5f), 0.5f);
    // 0.5 is written as half of VolumeNorm to the front left and right channels, at indexes 1 and
    // 2; the outer channels keep their 1 and 4.
    EXPECT_EQ(fake.list(true)[0].volume, (std::vector<std::uint32_t>{1, VolumeNorm / 2, VolumeNorm / 2, 4}));
    // Without a stereo pair the mono channel is read: a quarter of VolumeNorm gives 0.25.
    EXPECT_FLOAT_EQ(dc.outputVolume(), 0.25f);
    EXPECT_FLOAT_EQ(dc.setOutputVolume(0.75f), 0.75f);
    EXPECT_FALSE(fake.list(false)[0].muted) << "a volume above 0 unmutes the output";
    fake.available = false;
    EXPECT_TRUE(std::isnan(dc.inputVolume()));
}

TEST(AutoAudioCenter, LoopbackPreference)
{
    struct Row {
        std::vector<QString> names;
        QString expected;
    };
    // Rank decides and not the place in the list: the second row has the 64ch device first, yet
    // the 2ch one is chosen. The program's own loopback is taken only when none of the others is
    // there.
    const Row rows[] = {
        {{"Soundflower (2ch)", "BlackHole 16ch", "Speakers"}, "BlackHole 16ch"},
        {{"Soundflower (64ch)", "Soundflower (2ch)"}, "Soundflower (2ch)"},
        {{"Zorvane Loopback", "Soundflower (64ch)"}, "Soundflower (64ch)"},
        {{"Speakers", "Zorvane Loopback"}, "Zorvane Loopback"},
        {{"Speakers"}, ""},
    };
    for (const Row &r : rows) {
        test::FakeAudioSystem fake;
        int n = 0;
        // The UIDs are neutral (dev0, dev1 and so on), so the choice can rest on the name alone.
        for (const QString &name : r.names)
            fake.add(false, QStringLiteral("dev%1").arg(n++), name);
        AutoAudioCenter center;
        const auto plug = center.plugDevice();
        EXPECT_EQ(plug ? plug->name() : QString(), r.expected) << r.names.front().toStdString();
    }
}

TEST(AutoAudioCenter, RealOutputPreference)
{
    struct Row {
        const char *what;
        std::vector<Dev> devices;
        QString expected;
    };
    // The first four rows list the expected device last, so code that simply took the first entry
    // would fail them. In the third row the built-in card beats a USB device only because its
    // active port, index 1, is the headphones; in the fourth, without that port, USB wins over the
    // card.
    const Row rows[] = {
        {"Bluetooth over built-in speakers",
         {{false, "BuiltInSpeakerDevice", "Speakers", bltn}, {false, "bluez_sink.00_11", "Headset", blue}},
         "bluez_sink.00_11"},
        {"jack headphones over speakers",
         {{false, "BuiltInSpeakerDevice", "Speakers", bltn}, {false, "BuiltInHeadphoneOutputDevice", "Phones", bltn}},
         "BuiltInHeadphoneOutputDevice"},
        {"Linux: a card whose active port is headphones",
         {{false, "alsa_output.usb-dac", "Dac", usb},
          {false, "alsa_output.pci-0000.analog-stereo", "Card", bltn,
           {"analog-output-speaker", "analog-output-headphones"}, 1}},
         "alsa_output.pci-0000.analog-stereo"},
        {"USB over HDMI over built-in",
         {{false, "alsa_output.pci-0000.analog-stereo", "Card", bltn}, {false, "alsa_output.pci-0000.hdmi", "TV", hdmi},
          {false, "alsa_output.usb-dac", "Dac", usb}},
         "alsa_output.usb-dac"},
        {"HDMI over built-in",
         {{false, "alsa_output.pci-0000.hdmi", "TV", hdmi}, {false, "alsa_output.pci-0000.analog-stereo", "Card", bltn}},
         "alsa_output.pci-0000.hdmi"},
        {"first real one, after the program's own and the loopbacks",
         {{false, "~:Veltrin_StackedOutput:0", "Multi"}, {false, "zorvane_loopback", "Zorvane Loopback"},
          {false, "SoundflowerEngine:0", "Soundflower (2ch)"}, {false, "zv_speakers", "Speakers"}},
         "zv_speakers"},
        {"only the program's own and the loopback: none",
         {{false, "~:Veltrin_StackedOutput:0", "Multi"}, {false, "zorvane_loopback", "Zorvane Loopback"},
          {false, "BlackHole16ch_UID", "BlackHole 16ch"}},
         ""},
    };
    for (const Row &r : rows) {
        // Each row gets a server and a centre of its own, so no device or choice carries over from
        // the row before.
        test::FakeAudioSystem fake;
        fill(fake, r.devices);
        AutoAudioCenter center;
        // When there is no real output, an entry for id 999 takes its place, so the row that
        // expects none goes through the same comparison as the others.
        EXPECT_EQ(center.defaultOutputDevice().value_or(*TDAudioDevice::initWithAudioDeviceID(999, 0, false))
                      .coreAudioDeviceUID(),
                  r.expected)
            << r.what;
    }
}

TEST(AutoAudioCenter, RealInputPreference)
{
    struct Row {
        const char *what;
        std::vector<Dev> devices;
        QString expected;
    };
    // Built-in inputs win here even when a USB one is listed first, the reverse of the outputs,
    // where USB beats a built-in card. A monitor is the recording side of an output, so it must
    // not be taken for a microphone, not even when nothing else is left.
    const Row rows[] = {
        {"built-in microphone over a USB one",
         {{true, "AppleUSBAudioEngine:Mic", "USB Mic", usb}, {true, "BuiltInMicrophoneDevice", "Mic", bltn}},
         "BuiltInMicrophoneDevice"},
        {"headphone input over built-in microphone",
         {{true, "BuiltInHeadphoneInputDevice", "Head", bltn}, {true, "BuiltInMicrophoneDevice", "Mic", bltn}},
         "BuiltInHeadphoneInputDevice"},
        {"Linux: the card's input over a USB one",
         {{true, "alsa_input.usb-cam", "Cam", usb}, {true, "alsa_input.pci-0000.analog-stereo", "Card", bltn}},
         "alsa_input.pci-0000.analog-stereo"},
        {"first real one: monitors, the aggregate and loopbacks are not inputs of the user",
         {{true, "zv_speakers.monitor", "Monitor"}, {true, "~:Veltrin_Aggregate:0", "Agg"},
          {true, "zorvane_loopback.monitor", "Monitor of loop"}, {true, "zv_mic", "Mic"}},
         "zv_mic"},
        {"nothing real: none", {{true, "zv_speakers.monitor", "Monitor"}, {true, "~:Veltrin_Aggregate:0", "Agg"}}, ""},
    };
    for (const Row &r : rows) {
        test::FakeAudioSystem fake;
        fill(fake, r.devices);
        AutoAudioCenter center;
        const auto in = center.defaultInputDevice();
        EXPECT_EQ(in ? in->coreAudioDeviceUID() : QString(), r.expected) << r.what;
    }
}

TEST(Recognize, WordTables)
{
    // The two flags answer separate questions. A plain USB device is neither recognized nor
    // filtered, which leaves it available as a fallback; no row has both flags set.
    struct Row {
        QString uid;
        std::uint32_t transport;
        bool input, recognized, filtered;
    };
    // The UID is not judged alone: "AppleUSBAudioEngine:x" is recognized with the built-in
    // transport and not with USB. Direction and the place of a word within the UID count as well:
    // "-screen" is accepted in the long form with six parts and not in "a:b-screen".
    const Row rows[] = {
        // the Mac words
        {"BuiltInMicrophoneDevice", bltn, true, true, false},
        {"BuiltInHeadphoneInputDevice", bltn, true, true, false},
        {"AppleHDAEngineInput:1B,0,1,0:1", bltn, true, true, false},
        {"AppleUSBAudioEngine:x", bltn, true, true, false},
        {"AppleUSBAudioEngine:x", usb, true, false, false},
        {"Some:input:1", usb, true, true, false},
        {"headset", blue, true, true, false},
        {"BuiltInSpeakerDevice", bltn, false, true, false},
        {"BuiltInHeadphoneOutputDevice", bltn, false, true, false},
        {"AppleGFXHDAEngineOutputDP:0", 0, false, true, false},
        {"a:b:c:d:e-screen:f", 0, false, true, false},
        {"a:b-screen", 0, false, false, false},
        {"Vendor:output:1", usb, false, true, false},
        {"USBInterface1", usb, false, false, false},
        {"~:Veltrin_Aggregate:0", 0, true, false, true},
        {"BlackHole16ch_UID", 0, false, false, true},
        {"BGMDevice", 0, false, false, true},
        {"com.veltrin.thing", 0, false, false, true},
        // the Linux forms
        {"alsa_input.pci-0000_00_1f.3.analog-stereo", bltn, true, true, false},
        {"alsa_input.usb-Blue_Yeti-00.analog-stereo", usb, true, false, false},
        {"bluez_source.00_11_22.handsfree_head_unit", blue, true, true, false},
        {"alsa_output.pci-0000_00_1f.3.analog-stereo", bltn, false, true, false},
        {"alsa_output.pci-0000_00_1f.3.hdmi-stereo", hdmi, false, true, false},
        {"bluez_sink.00_11_22.a2dp_sink", blue, false, true, false},
        {"alsa_output.usb-dac.analog-stereo", usb, false, false, false},
        {"~:Veltrin_StackedOutput:0", Transport::Aggregate, false, false, true},
        {"zorvane_loopback", Transport::Virtual, false, false, true},
        {"alsa_output.pci-0000.analog-stereo.monitor", Transport::BuiltIn, true, false, true},
    };
    test::FakeAudioSystem fake;
    for (const Row &r : rows) {
        fake.add(r.input, r.uid, r.uid, r.transport);
        // The server is shared by all rows and one UID appears twice with different transports, so
        // the device just added is taken from the end of the list and not looked up by UID.
        const auto &d = fake.list(r.input).back();
        const auto entry = *TDAudioDevice::initWithAudioDeviceID(d.id, 0, r.input);
        EXPECT_EQ(isRecognized(entry), r.recognized) << r.uid.toStdString();
        EXPECT_EQ(isFiltered(entry), r.filtered) << r.uid.toStdString();
        // Inputs exist in a second form, the capture device, with its own versions of both tests;
        // the two forms must agree on the same UID and transport.
        if (r.input) {
            const AudioCaptureDevice capture{r.uid, r.uid, r.transport};
            EXPECT_EQ(isRecognized(capture), r.recognized) << r.uid.toStdString();
            EXPECT_EQ(isFiltered(capture), r.filtered) << r.uid.toStdString();
        }
    }
}

TEST(AutoAudioCenter, ChoosingDevicesChangesNothing)
{
    // A user's muted microphone and speakers stay muted however often the centre looks at them, and
    // until routing is switched on nothing on the server changes except building the centre's devices.
    test::FakeAudioSystem fake;
    fill(fake, {{false, "spk", "Speakers", bltn}, {false, "zorvane_loopback", "Zorvane Loopback"},
                {true, "mic", "Mic", bltn}});
    // The loopback, at index 1 of the outputs, is muted too, because the centre also looks at it
    // when it searches for the plug device.
    fake.list(false)[0].muted = fake.list(false)[1].muted = fake.list(true)[0].muted = true;
    fake.current = {"spk", "mic"};
    AutoAudioCenter center;
    // The results are dropped on purpose; the calls are made to see whether asking has side
    // effects on mute states or defaults.
    center.defaultInputDevice();
    center.defaultOutputDevice();
    center.plugDevice();
    center.deviceUpdate();
    EXPECT_TRUE(fake.find(false, "spk")->muted);
    EXPECT_TRUE(fake.find(true, "mic")->muted);
    EXPECT_TRUE(fake.find(false, "zorvane_loopback")->muted);
    EXPECT_EQ(fake.current.output, "spk");
    EXPECT_EQ(fake.current.input, "mic");
}

TEST(AutoAudioCenter, WithoutLoopbackNothingIsBuiltAndOutputStays)
{
    test::FakeAudioSystem fake;
    fill(fake, {{false, "spk", "Speakers", bltn}, {true, "mic", "Mic", bltn}});
    fake.current = {"spk", "mic"};
    AutoAudioCenter center;
    // Routing needs a loopback device. Without one the switch reports false, builds nothing and
    // leaves the default output as it was.
    EXPECT_FALSE(center.configAudioForType(0));
    EXPECT_EQ(fake.creations, 0);
    EXPECT_EQ(fake.current.output, "spk");
    // Switching off after a failed switch has no saved device to bring back, and it must not
    // disturb the current output either.
    center.resetAudioConfig();
    EXPECT_EQ(fake.current.output, "spk");
}

TEST(AutoAudioCenter, LeftoverDevicesAreReusedAndFollowTheRealDevices)
{
    test::FakeAudioSystem fake;
    fill(fake, {{false, "spk", "Speakers", bltn}, {false, "zorvane_loopback", "Zorvane Loopback"},
                {true, "mic", "Mic", bltn}});
    fake.current = {"spk", "mic"};
    // Both leftover devices contain "old", a UID that no device on the server has, so the centre
    // must exchange that part and cannot take the lists as they are.
    fake.createOwnDevice(OwnDeviceKind::MultiOutput, AutoAudioCenter::kMultiOutputUID, "M", {"old", "zorvane_loopback"});
    fake.createOwnDevice(OwnDeviceKind::AggregateInput, AutoAudioCenter::kAggregateUID, "A", {"old", "zorvane_loopback"});
    // Set back to 0 so that the count covers only what the centre's constructor builds.
    fake.creations = 0;
    AutoAudioCenter center;
    EXPECT_EQ(fake.creations, 0) << "found by UID, not built again";
    // Building the centre is enough to refresh the parts: the current real device replaces "old"
    // in first place and the loopback stays second.
    EXPECT_EQ(fake.own[AutoAudioCenter::kAggregateUID].subDevices, (std::vector<QString>{"mic", "zorvane_loopback"}));
    EXPECT_EQ(fake.own[AutoAudioCenter::kMultiOutputUID].subDevices, (std::vector<QString>{"spk", "zorvane_loopback"}));

    // Left over as the default output: switching off falls back to the system output, not to itself.
    fake.current.output = AutoAudioCenter::kMultiOutputUID;
    // The default output is already the multi-output device when routing starts. Remembering it as
    // the user's device would make switching off restore the very device it should leave, so "spk"
    // is expected below.
    ASSERT_TRUE(center.configAudioForType(0));
    center.resetAudioConfig();
    EXPECT_EQ(fake.current.output, "spk");
}

TEST(AutoAudioCenter, RestoreGoesByUIDWithAFallbackWhenTheDeviceIsGone)
{
    test::FakeAudioSystem fake;
    fill(fake, {{false, "spk", "Speakers", bltn}, {false, "usb", "USB", usb}, {false, "zorvane_loopback", "Zorvane Loopback"},
                {true, "mic", "Mic", bltn}, {true, "usbmic", "USB Mic", usb}});
    // The user's input is the USB microphone although the centre prefers the built-in one. Routing
    // therefore changes the input to "mic", and restoring has to bring back "usbmic" and not the
    // preferred device.
    fake.current = {"spk", "usbmic"};
    AutoAudioCenter center;
    EXPECT_FALSE(fake.own.count(AutoAudioCenter::kAggregateUID)) << "no microphone mix before routing";
    ASSERT_TRUE(center.configAudioForType(0));
    EXPECT_EQ(fake.current.output, AutoAudioCenter::kMultiOutputUID);
    EXPECT_EQ(fake.current.input, "mic");
    EXPECT_TRUE(fake.own.count(AutoAudioCenter::kAggregateUID));
    // By now the current output is the multi-output device; if a second call saved the origins
    // again, "spk" would be lost.
    ASSERT_TRUE(center.configAudioForType(0)) << "a second switch keeps the first origins";
    EXPECT_EQ(center.originOutputID(), "spk");
    // The user's devices come back with new ids (unplugged and plugged again): found by UID.
    for (bool input : {true, false})
        for (auto &d : fake.list(input))
            d.id += 100;
    // The ids on the server have all moved up by 100, so an id remembered from before no longer
    // fits; the restore has to find the devices by UID.
    center.resetAudioConfig();
    EXPECT_EQ(fake.current.output, "spk");
    EXPECT_EQ(fake.current.input, "usbmic");
    // The microphone mix exists only while routing is on: it is absent after construction, present
    // after the switch and gone again here.
    EXPECT_FALSE(fake.own.count(AutoAudioCenter::kAggregateUID));

    // The remembered output has gone: the current real output, never the multi-output device.
    ASSERT_TRUE(center.configAudioForType(0));
    // The device goes away while routing is on. "usb" is then the only real output left, so the
    // fallback must settle on it.
    std::erase_if(fake.list(false), [](const AudioDeviceInfo &d) { return d.uid == "spk"; });
    center.resetAudioConfig();
    EXPECT_EQ(fake.current.output, "usb");
}

TEST(AVCaptureDevicePlug, CaptureDevicesOfTheThreeAutomaticSources)
{
    test::FakeAudioSystem fake;
    fill(fake, {{false, "spk", "Speakers", bltn}, {true, "zv_speakers.monitor", "Monitor"}, {true, "mic", "Mic", bltn}});
    fake.current = {"spk", "mic"};
    // The monitor comes first in the input list and still must not be chosen as the microphone.
    EXPECT_EQ(defaultMicDevice()->uniqueID, "mic");
    EXPECT_FALSE(plugDevice()) << "no loopback: the callers offer to install it";
    EXPECT_FALSE(aggDevice());
    fake.createOwnDevice(OwnDeviceKind::Loopback, kZorvaneLoopbackUID, kZorvaneLoopbackName, {});
    // The loopback is created as an output; what can be recorded from it is the input that carries
    // its UID with ".monitor" added.
    EXPECT_EQ(plugDevice()->uniqueID, kZorvaneLoopbackUID + ".monitor") << "the loopback's input side";
    // Asking for the aggregate only looks it up; it appears once routing is switched on below.
    EXPECT_FALSE(aggDevice()) << "not built by asking";
    AutoAudioCenter::defaultCenter().configAudioForType(0);
    EXPECT_EQ(aggDevice()->uniqueID, AutoAudioCenter::kAggregateUID);
    // defaultCenter() is shared and not owned by this test, so routing is switched off while the
    // local server object still exists.
    AutoAudioCenter::defaultCenter().resetAudioConfig();
}

} // namespace zv
