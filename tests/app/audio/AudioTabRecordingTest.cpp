// The Audio tab recording from the test sound server's microphone (a tone played into zv_mic_feed
// reaches zv_mic): the file lands in the audio folder under the date-pattern name, first in the recent
// list, revealed after 0.2 s; start requests are checked when carried out; the set length stops the
// recording and survives a switch to the Video tab while it runs.
#include "services/contracts/AppContext.h"
#include "app/RecentRecordings.h"
#include "app/audio/AudioTabController.h"
#include "app/audio/AudioTabView.h"
#include "audio/VQAudioRecorder.h"
#include "audio/recording/TonePlayer.h"
#include "engine/GeneralSettings.h"
#include "platform/sound/AudioSystem.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "ui/menus/PopMenu.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cmath>

using namespace zv;

namespace {

struct Tab {
    AudioTabView view;
    AudioTabController controller{&view, AppContext::program()};
    std::vector<bool> bits;
    QStringList revealed;
    QElapsedTimer sinceEnd;
    qint64 revealDelayMs = -1;
    Tab()
    {
        controller.soundRecordingChanged = [this](bool on) {
            bits.push_back(on);
            if (!on)
                sinceEnd.start();
        };
        controller.revealInFileManager = [this](const QString &f) {
            revealed << f;
            revealDelayMs = sinceEnd.elapsed();
        };
    }
    // Chooses the test microphone in the source menu and waits for its session.
    void chooseTestMicrophone()
    {
        controller.audioTabChosen();
        const auto devices = AudioCaptureDevice::devices();
        std::size_t index = devices.size();
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (devices[i].uniqueID == QLatin1String("zv_mic"))
                index = i;
        ASSERT_LT(index, devices.size());
        controller.setAudioDevices(devices);
        const bool automaticGroup = controller.settingMenu()->items().size() == 2;
        controller.menuPicked(automaticGroup ? 1 : 0, index);
        ASSERT_EQ(controller.audioDevice()->uniqueID, QStringLiteral("zv_mic"));
        ASSERT_TRUE(zv::test::waitUntil([&] { return view.audioRecordBtn->isEnabled(); }, 30));
    }
    bool waitForEnd() { return zv::test::waitUntil([&] { return !controller.isRecording(); }, 60); }
};

} // namespace

TEST(AudioTabRecordingTest, ToneLandsInTheAudioFolderUnderTheDatePatternName)
{
    zv::test::TonePlayer tone(0.5f);
    ASSERT_TRUE(tone.start());
    Tab tab;
    tab.chooseTestMicrophone();

    // Two start requests (the status item's, carried out later) start once; they never stop.
    tab.controller.startRecording();
    tab.controller.startRecording();
    ASSERT_TRUE(tab.controller.isRecording());
    EXPECT_EQ(tab.bits, std::vector<bool>{true});
    ASSERT_TRUE(zv::test::waitUntil([&] { return tab.controller.audioRecorder()->duration() >= 2.0; }, 60));
    EXPECT_TRUE(zv::test::waitUntil([&] { return tab.view.audioRecordTimeLbl->text() == QLatin1String("00:00:02"); }, 10));
    const double shown = tab.controller.audioRecorder()->duration();
    tab.view.audioRecordBtn->click(); // the record button stops
    ASSERT_TRUE(tab.waitForEnd());
    tone.stop();

    EXPECT_EQ(tab.bits, (std::vector<bool>{true, false}));
    EXPECT_EQ(tab.view.audioRecordTimeLbl->text(), QStringLiteral("00:00:00"));
    const QStringList recent = recentList();
    ASSERT_FALSE(recent.isEmpty());
    const QString file = recentMenuEntries(recent).first().path;
    const QFileInfo info(file);
    EXPECT_EQ(info.absolutePath(), QFileInfo(AppContext::program().settings.defaultAudioPath()).absoluteFilePath());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{17}\\.m4a$")).match(info.fileName()).hasMatch())
        << info.fileName().toStdString();
    const zv::test::DecodedSound sound = zv::test::decodeSound(file);
    EXPECT_NEAR(sound.seconds(), shown, 0.6);
    EXPECT_GT(sound.rms(), 0.1) << "the tone is in the file";
    ASSERT_TRUE(zv::test::waitUntil([&] { return !tab.revealed.isEmpty(); }, 10));
    EXPECT_EQ(tab.revealed, QStringList{file});
    EXPECT_GE(tab.revealDelayMs, 190);
}

TEST(AudioTabRecordingTest, SetLengthStopsAndSurvivesTheVideoTab)
{
    zv::test::TonePlayer tone(0.3f);
    ASSERT_TRUE(tone.start());
    Tab tab;
    tab.chooseTestMicrophone();
    tab.controller.setRecordDuration(2);
    EXPECT_EQ(tab.view.timeSettingBtn->text(), QStringLiteral("00:00:02"));
    tab.controller.startRecording();
    ASSERT_TRUE(tab.controller.isRecording());
    VQAudioRecorder *recorder = tab.controller.audioRecorder();
    tab.controller.videoTabChosen(); // while recording: recorder and set length stay
    EXPECT_EQ(tab.controller.recordDuration(), 2);
    EXPECT_EQ(tab.controller.audioRecorder(), recorder);
    tab.controller.stopRecording(); // a stop that is not asked for twice
    tab.controller.audioTabChosen();
    ASSERT_TRUE(tab.waitForEnd());
    tone.stop();
    EXPECT_EQ(tab.controller.recordDuration(), -1) << "the set length belongs to one recording";
    EXPECT_TRUE(tab.view.timeSettingBtn->text().isEmpty());

    // Stopped by the set length alone.
    tab.chooseTestMicrophone();
    tab.controller.setRecordDuration(1);
    tab.controller.startRecording();
    ASSERT_TRUE(tab.waitForEnd());
    const QString file = recentMenuEntries(recentList()).first().path;
    const double seconds = zv::test::decodeSound(file).seconds();
    EXPECT_GT(seconds, 1.5);
    EXPECT_LT(seconds, 3.0);
}

TEST(AudioTabRecordingTest, NoSourceDoesNothingAndAFailedStartLeavesNoBit)
{
    Tab tab;
    tab.controller.setAudioDevices({}); // the Video tab is shown: nothing is applied
    tab.controller.setRecordType(RecordAudioTypeDevice);
    if (!tab.controller.audioDevice()) {
        tab.controller.audioRecord();
        EXPECT_TRUE(tab.bits.empty());
    }
    // A device whose session never came up: the start ends at once through the finish step.
    tab.controller.audioTabChosen();
    tab.controller.setAudioDevice(AudioCaptureDevice{QStringLiteral("zv_no_such_input"), QStringLiteral("Gone"), 0});
    tab.controller.startRecording();
    ASSERT_TRUE(tab.waitForEnd());
    EXPECT_EQ(tab.bits, (std::vector<bool>{true, false}));
    EXPECT_TRUE(tab.revealed.isEmpty());
}

TEST(AudioTabRecordingTest, InputsThatComeAndGoFollowInTheMenu)
{
    Tab tab;
    tab.chooseTestMicrophone();
    const auto rowTitles = [&] {
        QStringList titles;
        for (const auto &row : *tab.controller.settingMenu()->items().back()->subItems)
            titles << row->title;
        return titles;
    };
    const QString uid = QStringLiteral("zv_audio_tab_extra");
    ASSERT_TRUE(AudioSystem::shared().createOwnDevice(OwnDeviceKind::Loopback, uid, QStringLiteral("Tab Extra"), {}));
    EXPECT_TRUE(zv::test::waitUntil([&] { return rowTitles().join(QLatin1Char('|')).contains(QLatin1String("Tab Extra")); }, 20));
    EXPECT_EQ(tab.controller.audioDevice()->uniqueID, QStringLiteral("zv_mic")) << "the chosen input stays";
    ASSERT_TRUE(AudioSystem::shared().removeOwnDevice(uid));
    EXPECT_TRUE(zv::test::waitUntil([&] { return !rowTitles().join(QLatin1Char('|')).contains(QLatin1String("Tab Extra")); }, 20));
}
