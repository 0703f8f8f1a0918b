/*
 * Runs the sound layer against a live server that already offers zv_speakers, zv_mic and
 * zv_mic_feed. Changes go in through AudioSystem, and the results are read back with a new query
 * each time, so the checks see the server's state and not a value the test kept. PulseAudioSystem
 * is used directly to look at the loaded modules, where leftovers of a device would show. The
 * server's state outlives each test, so a test that moves the default output has to set it back to
 * zv_speakers.
 */
#include "platform/sound/PulseAudioSystem.h"

#include "platform/core/Dispatch.h"
#include "SoundFixtures.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zv {

namespace {
// Queries the server on each call, so a result is a snapshot: call it again after a change. It is
// empty both when no device has the uid and when the listing itself fails.
std::optional<AudioDeviceInfo> find(bool input, const QString &uid)
{
    for (const AudioDeviceInfo &d : AudioSystem::shared().devices(input).value_or(std::vector<AudioDeviceInfo>{}))
        if (d.uid == uid)
            return d;
    return std::nullopt;
}

// Searches the arguments of the loaded modules, where uids stand in their encoded form, so the
// text must be encoded too: "_" is written "_5F".
bool hasModuleOf(const QString &text)
{
    const auto modules = PulseAudioSystem::instance().modules();
    for (const PulseModule &m : modules.value_or(std::vector<PulseModule>{}))
        if (m.argument.contains(text))
            return true;
    return false;
}
} // namespace

TEST(PulseAudioSystem, ListsTheServersDevicesAndDefaults)
{
    AudioSystem &sys = AudioSystem::shared();
    ASSERT_TRUE(sys.isAvailable());
    const auto speakers = find(false, "zv_speakers");
    ASSERT_TRUE(speakers);
    EXPECT_EQ(speakers->name, "Test_Speakers");
    // Zero is no device's id; setMuted() refuses it.
    EXPECT_NE(speakers->id, 0u);
    EXPECT_FALSE(speakers->isInput);
    EXPECT_EQ(speakers->volume.size(), speakers->channels.size());
    // Compared as text so that a failure prints readable codes instead of two large numbers.
    EXPECT_EQ(fourCCString(speakers->transport), fourCCString(Transport::Virtual));

    const auto mic = find(true, "zv_mic");
    ASSERT_TRUE(mic);
    EXPECT_TRUE(mic->isInput);
    // An empty monitorOf tells a real source from the monitor of an output.
    EXPECT_TRUE(mic->monitorOf.isEmpty());
    const auto monitor = find(true, "zv_speakers.monitor");
    ASSERT_TRUE(monitor);
    EXPECT_EQ(monitor->monitorOf, "zv_speakers");

    const auto d = sys.defaults();
    ASSERT_TRUE(d);
    EXPECT_EQ(d->output, "zv_speakers");
    EXPECT_EQ(d->input, "zv_mic");
}

TEST(PulseAudioSystem, MuteVolumeAndDefaultChangesReachTheServer)
{
    AudioSystem &sys = AudioSystem::shared();
    test::ScratchSink sink("mute");
    ASSERT_TRUE(sink.module);
    // Kept for its id and channel count, which the calls below go on using after the device's
    // state has changed.
    auto before = find(false, sink.uid);
    ASSERT_TRUE(before);

    EXPECT_TRUE(sys.setMuted(false, before->id, true));
    EXPECT_TRUE(find(false, sink.uid)->muted);
    EXPECT_TRUE(sys.setMuted(false, before->id, false));
    EXPECT_FALSE(find(false, sink.uid)->muted);

    // The first channel gets a quarter and the others a half, so writing one value to all channels
    // would be noticed.
    std::vector<std::uint32_t> uneven(before->volume.size(), VolumeNorm / 2);
    uneven[0] = VolumeNorm / 4;
    EXPECT_TRUE(sys.setVolume(false, before->id, uneven));
    EXPECT_EQ(find(false, sink.uid)->volume, uneven);
    // A single value is applied to every channel of the device.
    EXPECT_TRUE(sys.setVolume(false, before->id, {VolumeNorm}));
    EXPECT_EQ(find(false, sink.uid)->volume, std::vector<std::uint32_t>(before->volume.size(), VolumeNorm));

    EXPECT_TRUE(sys.setDefaultDevice(false, sink.uid));
    EXPECT_EQ(sys.defaults()->output, sink.uid);
    // Put back because the listing test expects zv_speakers as the default on this same server.
    EXPECT_TRUE(sys.setDefaultDevice(false, "zv_speakers"));
    EXPECT_EQ(sys.defaults()->output, "zv_speakers");

    // Ids and names that are not there are refused, not guessed.
    EXPECT_FALSE(sys.setMuted(false, 0, true));
    EXPECT_FALSE(sys.setMuted(false, 100000, true));
    EXPECT_FALSE(sys.setDefaultDevice(false, "zv_no_such_sink"));
    EXPECT_EQ(sys.defaults()->output, "zv_speakers");
}

TEST(PulseAudioSystem, OwnDevicesAreBuiltFoundUpdatedAndRemoved)
{
    AudioSystem &sys = AudioSystem::shared();
    const QString loop = "~:Zorvane_Test_Loopback:0", multi = "~:Zorvane_Test_Stacked:0",
                  agg = "~:Zorvane_Test_Aggregate:0";
    // The loopback comes first because the other two devices name it as a sub-device.
    ASSERT_TRUE(sys.createOwnDevice(OwnDeviceKind::Loopback, loop, "Test 'Loop' Device", {}));
    EXPECT_FALSE(sys.createOwnDevice(OwnDeviceKind::Loopback, loop, "again", {})) << "one device per uid";
    ASSERT_TRUE(sys.createOwnDevice(OwnDeviceKind::MultiOutput, multi, "Test Multi", {"zv_speakers", loop}));
    ASSERT_TRUE(sys.createOwnDevice(OwnDeviceKind::AggregateInput, agg, "Test Aggregate", {"zv_mic", loop}));

    const auto loopDev = find(false, loop);
    ASSERT_TRUE(loopDev);
    // The single quotes in the requested name are dropped.
    EXPECT_EQ(loopDev->name, "Test Loop Device");
    EXPECT_TRUE(find(true, loop + ".monitor"));
    const auto multiDev = find(false, multi);
    ASSERT_TRUE(multiDev);
    EXPECT_EQ(fourCCString(multiDev->transport), fourCCString(Transport::Aggregate));
    ASSERT_TRUE(find(true, agg));
    EXPECT_FALSE(find(false, agg)) << "the aggregate is an input only";

    // Reads the list again on each call, so it shows a device as it is after an update.
    auto own = [&](const QString &uid) -> std::optional<OwnDevice> {
        for (const OwnDevice &d : sys.ownDevices())
            if (d.uid == uid)
                return d;
        return std::nullopt;
    };
    // Sub-devices come back in the order given, under their uids and not their encoded server
    // names.
    EXPECT_EQ(own(multi)->subDevices, (std::vector<QString>{"zv_speakers", loop}));
    EXPECT_EQ(own(agg)->subDevices, (std::vector<QString>{"zv_mic", loop}));
    EXPECT_EQ(own(loop)->kind, OwnDeviceKind::Loopback);

    // Updating the default multi-output keeps it the default.
    ASSERT_TRUE(sys.setDefaultDevice(false, multi));
    // The device is the default at this moment, so the update has to carry that role over as well
    // as change the members.
    ASSERT_TRUE(sys.updateOwnDevice(multi, {"zv_mic_feed", loop}));
    EXPECT_EQ(own(multi)->subDevices, (std::vector<QString>{"zv_mic_feed", loop}));
    EXPECT_EQ(sys.defaults()->output, multi);
    // An output is given to an input aggregate here, and it is listed afterwards under the
    // output's own uid, not its monitor's.
    ASSERT_TRUE(sys.updateOwnDevice(agg, {"zv_speakers", loop}));
    EXPECT_EQ(own(agg)->subDevices, (std::vector<QString>{"zv_speakers", loop}));

    // The default is moved off the multi-output before that is removed, and the loopback goes last
    // because both other devices use it.
    sys.setDefaultDevice(false, "zv_speakers");
    EXPECT_TRUE(sys.removeOwnDevice(agg));
    EXPECT_TRUE(sys.removeOwnDevice(multi));
    EXPECT_TRUE(sys.removeOwnDevice(loop));
    EXPECT_FALSE(sys.removeOwnDevice(loop));
    EXPECT_FALSE(find(false, loop));
    EXPECT_FALSE(find(true, agg));
    // This is the encoded start "~:Zorvane_Test" that all three uids share, so one search covers
    // the modules of every device built here.
    EXPECT_FALSE(hasModuleOf("zorvane.device=zv-uid-_7E_3AZorvane_5FTest"));
}

TEST(PulseAudioSystem, FailedBuildLeavesNothingBehind)
{
    AudioSystem &sys = AudioSystem::shared();
    const QString multi = "~:Zorvane_Test_Broken:0";
    // A multi-output needs at least one sub-device, unlike a loopback, which is created with none.
    EXPECT_FALSE(sys.createOwnDevice(OwnDeviceKind::MultiOutput, multi, "Broken", {}));
    // Uses the same uid as the attempt above, so the checks below cover what either of them might
    // leave.
    EXPECT_FALSE(sys.createOwnDevice(OwnDeviceKind::AggregateInput, multi, "Broken", {"zv_no_such_source"}));
    EXPECT_FALSE(find(true, multi));
    EXPECT_FALSE(hasModuleOf("Zorvane_5FTest_5FBroken"));
}

TEST(PulseAudioSystem, ObserversHearOfDevicesComingAndGoingOnTheMainThread)
{
    AudioSystem &sys = AudioSystem::shared();
    int calls = 0;
    // Starts true and is only ever combined with "and", so a single call off the main thread
    // leaves it false for good.
    bool onMain = true;
    const auto token = sys.addObserver([&] {
        ++calls;
        onMain = onMain && Dispatch::isMainThread();
    });
    {
        test::ScratchSink sink("observe");
        ASSERT_TRUE(sink.module);
        // Waits for at least one call and not an exact number, since one change may be reported
        // more than once.
        EXPECT_TRUE(test::waitUntil([&] { return calls > 0; }, 10));
        const int afterAdd = calls;
        sink.unload();
        EXPECT_TRUE(test::waitUntil([&] { return calls > afterAdd; }, 10));
    }
    EXPECT_TRUE(onMain);
    sys.removeObserver(token);
    const int afterRemove = calls;
    test::ScratchSink another("observe2");
    // Gives a notification about the new sink time to arrive, so that an unchanged count means the
    // observer is really gone.
    test::spin(0.3);
    EXPECT_EQ(calls, afterRemove);
}

} // namespace zv
