// The export part of the player window: pausing first, the save choice, the progress panel, revealing
// the result or reporting the failure, and the window held while a GIF is made.
#include "GifCheck.h"

#include "player/FakeMoviePlayer.h"
#include "player/PlayWindow.h"
#include "player/export/PlaySettingPanel.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zv;
using zv::test::FakeMoviePlayer;

namespace {

class ExportPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(test::makeClip(clip, {.size = {320, 180}, .fps = 30, .frames = 45}));
        PlayWindow::setEngineMaker([this] {
            auto engine = std::make_unique<FakeMoviePlayer>();
            engine->length = length;
            engine->size = QSize(320, 180);
            engines.push_back(engine.get());
            return engine;
        });
        PlaySettingPanel::setSaveChooser([this](QWidget *, const QString &title, const QString &name, const QString &,
                                                QWidget *, std::function<void(QString)> done) {
            asked.push_back(title + " " + name);
            done(answer);
        });
        window = PlayWindow::windowWithFile(clip);
        panel = PlaySettingPanel::of(window.get());
        ASSERT_TRUE(panel);
        QObject::connect(panel, &PlaySettingPanel::revealed, [this](const QString &p) { revealed << p; });
        QObject::connect(panel, &PlaySettingPanel::exportFailed, [this](const Error &) { ++failures; });
    }
    void TearDown() override
    {
        window.reset();
        test::spin(0.05);
        PlayWindow::setEngineMaker(nullptr);
        PlaySettingPanel::setSaveChooser(nullptr);
    }
    QByteArray clipBytes() const
    {
        QFile f(clip);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir;
    QString clip = dir.filePath("rec.mp4");
    double length = 1.5;
    std::vector<FakeMoviePlayer *> engines;
    std::shared_ptr<PlayWindow> window;
    PlaySettingPanel *panel = nullptr;
    QStringList asked;
    QString answer;
    QStringList revealed;
    int failures = 0;
};

TEST_F(ExportPanelTest, Mp4PausesFirstThenExportsAndRevealsTheFile)
{
    engines.back()->setRate(1);
    answer = dir.filePath("out.mp4");
    panel->compressTypePop()->setCurrentIndex(1);
    window->exportMP4->click();
    EXPECT_EQ(engines.back()->rate(), 0.0);
    EXPECT_TRUE(asked.isEmpty()); // the save choice comes 1/30 s after the pause
    ASSERT_TRUE(test::waitUntil([&] { return !asked.isEmpty(); }, 5));
    EXPECT_EQ(asked.front(), "Export to MP4 " + window->saveName() + ".mp4");
    ASSERT_TRUE(test::waitUntil([&] { return panel->progressPanel(); }, 5));
    EXPECT_EQ(panel->progressPanel()->titleString(), "Export to MP4");
    ASSERT_TRUE(test::waitUntil([&] { return !revealed.isEmpty() || failures; }, 120));
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(revealed, QStringList{answer});
    EXPECT_FALSE(panel->progressPanel() && panel->progressPanel()->isVisible());
    EXPECT_EQ(test::decodeFrameIndices(answer).size(), 45u);
}

TEST_F(ExportPanelTest, Mp4OntoTheRecordingIsReportedAndNothingIsRevealed)
{
    const QByteArray before = clipBytes();
    answer = clip;
    panel->compressTypePop()->setCurrentIndex(2);
    panel->exportMP4Action();
    ASSERT_TRUE(test::waitUntil([&] { return failures > 0; }, 30));
    test::spin(0.5);
    EXPECT_TRUE(revealed.isEmpty());
    EXPECT_EQ(clipBytes(), before);
}

TEST_F(ExportPanelTest, ShortRecordingsAndCancelExportNothing)
{
    engines.back()->length = 0.9;
    panel->exportMP4Action();
    panel->exportGIFAction();
    test::spin(0.3);
    EXPECT_TRUE(asked.isEmpty());
    engines.back()->length = 1.5;
    answer.clear(); // cancelled
    panel->exportGIFAction();
    test::spin(0.5);
    EXPECT_EQ(asked.size(), 1);
    EXPECT_FALSE(panel->progressPanel());
}

TEST_F(ExportPanelTest, GifHoldsTheWindowWhileItIsMadeAndCustomSizesKeepTheAspect)
{
    answer = dir.filePath("out.gif");
    panel->exportGIFAction();
    ASSERT_TRUE(test::waitUntil([&] { return !asked.isEmpty(); }, 5));
    // The size list was filled for the video; the custom fields keep its aspect and its bounds.
    EXPECT_EQ(panel->qualityPop()->itemText(1), QString::fromUtf8("285×160"));
    panel->qualityPop()->setCurrentIndex(panel->qualityPop()->count() - 1);
    panel->qualityAction();
    EXPECT_EQ(panel->sizeAlertLbl()->x(), 330);
    panel->qualityWidthLbl()->setText("5000");
    panel->widthEdited();
    EXPECT_EQ(panel->qualityWidthLbl()->text(), "320");
    EXPECT_EQ(panel->qualityHeightLbl()->text(), "181");
    panel->qualityHeightLbl()->clear();
    panel->customEditingEnded();
    EXPECT_EQ(panel->qualityWidthLbl()->text(), "320");
    EXPECT_EQ(panel->qualityHeightLbl()->text(), "180");
    panel->qualityWidthLbl()->setText("160");
    panel->widthEdited();
    EXPECT_EQ(panel->chosenGifSize(), QSize(160, 91));

    ASSERT_TRUE(test::waitUntil([&] { return window->isProcessGif(); }, 5));
    EXPECT_FALSE(window->playBtn()->isEnabled());
    EXPECT_FALSE(window->exportMP4->isEnabled());
    EXPECT_FALSE(window->close()); // refused while converting
    ASSERT_TRUE(test::waitUntil([&] { return !revealed.isEmpty() || failures; }, 120));
    EXPECT_EQ(failures, 0);
    EXPECT_FALSE(window->isProcessGif());
    EXPECT_TRUE(window->playBtn()->isEnabled());
    EXPECT_TRUE(window->exportGIF->isEnabled());
    const test::GifFile gif = test::readGif(answer);
    EXPECT_EQ(gif.frames.size(), 17u); // 1.5 s x 11 + 1
    ASSERT_FALSE(gif.frames.empty());
    EXPECT_EQ(gif.frames[0].size(), QSize(160, 90));
}

} // namespace
