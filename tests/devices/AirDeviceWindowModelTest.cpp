// The mirrored-device window's steps in virtual time, without a display: a view that notes what it was
// asked, frames and sound events fed through the window's link, and stand-in writers that leave files
// where the real ones would.
#include "devices/air/AirDeviceWindowModel.h"

#include "services/contracts/RecordKind.h"
#include "support/EventLoop.h"
#include "support/MediaFixtures.h"
#include "ui/alerts/ErrorAlertLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace zv {
namespace {

// The model's requests land here as plain data, and nothing is answered by itself. A test reads
// the lists after letting posted work run, and clears or replaces them when it wants to count from
// a fresh point.
struct View final : AirDeviceWindowView {
    // Both pointers are borrowed. The fixture sets `clock` before the model is built and `model`
    // right after, ahead of load(), since drawFrame() and closeWindow() use them without a check.
    VirtualMainClock *clock = nullptr;
    AirDeviceWindowModel *model = nullptr;
    // `draws` and `drawn` run in parallel: entry i of one is the virtual time at which entry i of
    // the other was drawn.
    std::vector<double> draws;
    std::vector<std::shared_ptr<BufferObject>> drawn;
    std::vector<QSize> fits;
    bool miniaturized = false, shown = false, hidden = false, closed = false;
    int presents = 0;
    // The question as the user would see it, with its answer kept open. Calling `choice` with an
    // action stands for the click, so a test can let other events happen first.
    struct Failure {
        QString title, video;
        std::function<void(int)> choice;
    };
    std::vector<Failure> failures;
    QStringList messages;
    std::uint64_t statusSeconds = 0;

    void lookChanged() override {}
    void present() override { ++presents; }
    void drawFrame(const std::shared_ptr<BufferObject> &frame) override
    {
        draws.push_back(clock->now());
        drawn.push_back(frame);
    }
    bool isMiniaturized() const override { return miniaturized; }
    void fitToPicture(QSize picture) override { fits.push_back(picture); }
    void setWindowsMenuTitle(const QString &) override {}
    void showFailure(const QString &title, const QString &video, std::function<void(int)> choice) override
    {
        failures.push_back({title, video, std::move(choice)});
    }
    void dismissFailure() override {}
    void showMessage(const QString &text) override { messages << text; }
    void updateRecordTime(std::uint64_t seconds, int kind) override
    {
        // The kind is checked on each update, so a wrong one fails whichever test is running.
        EXPECT_EQ(kind, kRecordKindIOSDevice);
        statusSeconds = seconds;
    }
    void postUsageEvent(const QString &, const QVariantMap &) override {}
    void hideWindow() override { hidden = true; }
    void closeWindow() override
    {
        // The flag is set before the model is told. close() runs inside this call, so the window's
        // and the model's closed states can be compared as soon as the request has been made.
        closed = true;
        model->close();
    }
};

// Stand-in writers: the movie gets the frame numbers handed in; each leaves its file behind.
struct Parts {
    // Inputs and records share this struct. The closures from make() keep its address, so it has
    // to outlive the model; fresh() assigns a new value in place once the old model is gone.
    std::vector<std::int64_t> frames;
    // Each error is read when its step runs, not when make() is called, so a test may set it at
    // any time before that step. An unset error means success.
    MaybeError writerError, mixError, joinError;
    // Read at each attempt to make a writer, so one window can see a failure first and a success
    // later.
    bool writerMade = true;
    std::vector<std::vector<AudioSegmentInfo>> mixed;
    QString joinedVideo, joinedSound;

    // Returns void because ASSERT_TRUE can only be used in a function without a return value. The
    // single byte makes the file exist; nothing here reads it back as media.
    static void touch(const QString &path)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    AirRecordingParts make()
    {
        struct Writer final : AirMovieWriter {
            Parts *parts;
            QString path;
            void encode(const std::shared_ptr<BufferObject> &, std::int64_t frame) override { parts->frames.push_back(frame); }
            // The file appears even when an error is set, like a movie cut short by a full disk.
            // The answer is posted rather than called directly, so the model stays in its
            // processing state until the test runs posted work.
            void finish(std::function<void(const MaybeError &)> done) override
            {
                touch(path);
                Dispatch::main([done, error = parts->writerError] {
                    if (done)
                        done(error);
                });
            }
        };
        AirRecordingParts p;
        p.makeWriter = [this](const QString &path, QSize) -> std::unique_ptr<AirMovieWriter> {
            if (!writerMade)
                return nullptr;
            auto w = std::make_unique<Writer>();
            w->parts = this;
            w->path = path;
            return w;
        };
        // The list is noted even when it is empty, so `mixed` counts calls. No segments give an
        // empty path and no error: a recording without sound is not a failure.
        p.mix = [this](const std::vector<AudioSegmentInfo> &segments, AirRecordingParts::Done done) {
            mixed.push_back(segments);
            if (segments.empty()) {
                Dispatch::main([done] { done({}, std::nullopt); });
                return;
            }
            // The mix takes its name from the first segment: "X-0.wav" becomes "X-0-final.m4a".
            const QString out = airMixPath(segments.front().path);
            // A failed mix makes no file and leaves the segments in place, but the answer below
            // still carries the path. The error, not an empty path, tells the model that there is
            // no mix.
            if (!mixError) {
                touch(out);
                for (const AudioSegmentInfo &s : segments)
                    QFile::remove(s.path);
            }
            Dispatch::main([done, out, error = mixError] { done(out, error); });
        };
        p.join = [this](const QString &video, const QString &sound, AirRecordingParts::Done done) {
            joinedVideo = video;
            joinedSound = sound;
            // Without a sound file there is nothing to join, so the answer is an empty path
            // without an error, and the raw movie remains the result.
            if (sound.isEmpty() || !QFileInfo::exists(sound)) {
                Dispatch::main([done] { done({}, std::nullopt); });
                return;
            }
            // Dropping four characters takes off ".mp4", so "X.mp4" gives "X-final.mp4".
            const QString out = video.left(video.size() - 4) + QStringLiteral("-final.mp4");
            touch(out); // a failed join leaves a partial file
            Dispatch::main([done, out, error = joinError] { done(out, error); });
        };
        return p;
    }
};

// What the window's owner was told last. `calls` shows whether the result came exactly once, which
// the other fields cannot.
struct Result {
    int calls = 0;
    QString video, sound;
    MaybeError error;
};

// 44100 Hz, two channels, 16 bits, 480 frames to a packet. One packet is therefore 480 x 2 x 2 =
// 1920 bytes, the size that several tests feed in.
const AirSoundFormat kSound{44100, 2, 16, 480};

class AirDeviceWindowModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The virtual clock goes in before the model is built, so that what the model schedules
        // from its first step on falls under advance().
        setMainClock(&clock);
        dir = std::make_unique<QTemporaryDir>();
        view.clock = &clock;
        AirDeviceWindowModel::Options options;
        // The choice is made here, once for each window. Changing `realParts` later has no effect
        // until the next SetUp(), which is why it is set through fresh().
        options.parts = realParts ? AirRecordingParts::standard() : parts.make();

        // No sound output is made, so the tests need no audio device; packets can still be
        // recorded.
        options.output = [](const AirSoundFormat &, AirSoundFill) { return nullptr; };
        options.videoFolder = dir->path();
        model = std::make_unique<AirDeviceWindowModel>(view, std::move(options));
        view.model = model.get();
        // Installed before the start so that no result can be missed. The values are copied, since
        // the tests look at them after the call has returned.
        model->complention = [this](const QString &video, const QString &sound, const MaybeError &error) {
            ++result.calls;
            result.video = video;
            result.sound = sound;
            result.error = error;
        };
        model->load();
        model->startWithDevice(nullptr);
    }
    void TearDown() override
    {
        // The order matters: the model goes first, then the work it had posted runs out while the
        // virtual clock is still in place, and the clock is taken away last.
        model.reset();
        settle();
        setMainClock(nullptr);
    }
    // Posted work (the link's frame events, the writers' answers) and what falls due now.
    void settle()
    {
        // One answer posts the next: a stop finishes the movie, then the mix, then the join, then
        // the result. A single pass could end halfway, so there are ten. advance(0) runs what is
        // due without moving the time.
        for (int i = 0; i < 10; ++i) {
            QCoreApplication::sendPostedEvents();
            clock.advance(0);
        }
    }
    void advance(double seconds)
    {
        clock.advance(seconds);
        settle();
    }
    std::shared_ptr<BufferObject> frame(QSize size = {640, 360})
    {
        PixelBuffer b = PixelBuffer::allocate(size.width(), size.height(), AV_PIX_FMT_BGRA);
        // The frame takes the same way in as one from a sender. The returned object is the one the
        // link holds afterwards, so tests can compare it by identity with what the view drew.
        model->link().frameArrived(b);
        settle();
        return model->link().videoBuffer();
    }
    // A connected sender with a first frame and a fitted window.
    void connected()
    {
        model->link().connectEvent(true);
        frame();
        // A failed ASSERT in a helper leaves the helper, not the test that called it.
        ASSERT_TRUE(model->look().recordEnabled);
    }
    void record()
    {
        model->recordAction();
        ASSERT_TRUE(model->isRecording());
    }
    QStringList files() const { return QDir(dir->path()).entryList(QDir::Files); }
    // Each row of a table on a window of its own.
    void fresh(std::function<void()> before = {})
    {
        // The old window is taken down first, then the records are cleared, then `before` sets up
        // the row, and SetUp() comes last so that it sees those settings. Setting them before the
        // clearing would lose them. The framework's own TearDown() later ends the last window.
        TearDown();
        result = {};
        view = View();
        parts = Parts();
        if (before)
            before();
        SetUp();
    }

    // fresh() does not reset this one, so it holds for later windows of the same test too.
    bool realParts = false;
    VirtualMainClock clock;
    std::unique_ptr<QTemporaryDir> dir;
    View view;
    Parts parts;
    Result result;
    std::unique_ptr<AirDeviceWindowModel> model;
};

TEST_F(AirDeviceWindowModelTest, PreviewDrawsAtMostTwelveTimesASecondAndTheLastFrameOfABurst)
{
    connected();
    // 0.2 s is longer than the 1/12 s between draws, so the first frame's draw cannot hold back
    // the burst. Clearing the list then leaves the burst's draws to be counted.
    advance(0.2);
    view.draws.clear();
    const double start = clock.now();
    std::shared_ptr<BufferObject> last;
    for (int i = 0; i < 60; ++i) { // 2 s at 30 frames a second
        last = frame();
        advance(1.0 / 30);
    }
    // The loop moves the clock on by 1/30 s after its last frame, so that step is taken off again.
    const double lastArrived = clock.now() - 1.0 / 30;
    const auto inTwoSeconds = std::count_if(view.draws.begin(), view.draws.end(), [&](double t) { return t < start + 2.0; });
    // The bounds follow from the rates: 60 frames / 3 = 20 draws at the least, and 2 s x 12 = 24
    // at the most. With frames 1/30 s apart, the third after a draw is the first to be at least
    // 1/12 s later.
    EXPECT_GE(inTwoSeconds, 20) << "every third frame at least";
    EXPECT_LE(inTwoSeconds, 24) << "never more than 12 a second";
    for (std::size_t i = 1; i < view.draws.size(); ++i)
        EXPECT_GT(view.draws[i] - view.draws[i - 1], 1.0 / 12 - 1e-9);
    advance(0.2);
    ASSERT_FALSE(view.drawn.empty());
    EXPECT_EQ(view.drawn.back(), last) << "the burst's last frame is shown";
    // A frame held back is drawn 1/12 s after its own arrival. The last one comes 59/30 s into the
    // burst and is drawn at about 2.05 s.
    EXPECT_NEAR(view.draws.back(), lastArrived + 1.0 / 12, 1e-6);

    // Miniaturized: nothing is drawn; coming back draws the newest frame at once.
    view.miniaturized = true;
    const std::size_t before = view.draws.size();
    // Frames 0.1 s apart are slower than the drawing limit, so being miniaturized is the one thing
    // that keeps them from the view.
    for (int i = 0; i < 6; ++i) {
        last = frame();
        advance(0.1);
    }
    EXPECT_EQ(view.draws.size(), before);
    view.miniaturized = false;
    // There is no settle() after this call: the draw has to happen within it.
    model->deminiaturized();
    EXPECT_EQ(view.draws.size(), before + 1);
    EXPECT_EQ(view.drawn.back(), last);
}

TEST_F(AirDeviceWindowModelTest, FirstFrameAndEachNewSizeWhileIdleRefitTheWindowWhileRecordingOnlyTheSize)
{
    EXPECT_FALSE(model->didConnect()) << "no sender: the window shows how to connect";
    EXPECT_TRUE(model->look().placeholderShown);
    frame({1170, 2532});
    frame({1170, 2532});
    frame({2532, 1170});
    // Three frames give two fits, because the second has the size of the first. Turning the
    // picture counts as a new size.
    EXPECT_EQ(view.fits, (std::vector<QSize>{{1170, 2532}, {2532, 1170}}));
    EXPECT_TRUE(model->didConnect());
    EXPECT_FALSE(model->look().placeholderShown);
    record();
    frame({1170, 2532});
    EXPECT_EQ(view.fits.size(), 2u);
    EXPECT_EQ(model->videoSize(), QSize(1170, 2532));
    // Sized from the 2532 x 1170 picture: the short side comes down to 1080, the long one to 2532
    // x 1080 / 1170 = 2337.2, made even as 2336. The upright frame that came later does not change
    // it.
    EXPECT_EQ(model->movieSize(), QSize(2336, 1080)) << "the movie was sized when recording began";
}

TEST_F(AirDeviceWindowModelTest, ConnectionLossIsDecidedByTheWindowsState)
{
    enum class State { Idle, Recording, Processing };
    const struct {
        const char *what;
        State state;
        bool question;    // the save question comes up
        int results;      // results delivered once things settled
        bool movie;       // the result is the joined movie
        bool closes;      // the window hides and closes itself
    } rows[] = {
        {"idle: an empty result once, then the window closes", State::Idle, false, 1, false, true},
        {"recording: broken off with the save question", State::Recording, true, 0, false, false},
        {"processing: ignored, the stopped recording is delivered", State::Processing, false, 1, true, true},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        fresh();
        connected();
        model->link().soundStreamEvent(true, kSound);
        if (r.state != State::Idle) {
            record();
            // Twelve steps of 1/12 s make one second of recording with sound.
            for (int i = 0; i < 12; ++i) {
                model->link().soundPacket(QByteArray(1920, char(i)));
                advance(1.0 / 12);
            }
        }
        if (r.state == State::Processing) {
            // Nothing is settled after this stop, so the writer's posted answer is still waiting
            // and the loss below meets the window while it is processing.
            model->recordAction(); // stop: the movie is being finished and joined
            ASSERT_TRUE(model->isProcessing());
        }
        model->link().connectEvent(false);
        // Two reasons to stop arrive together. An idle window must still give one result, and a
        // window with the question up must give none.
        model->exit(); // the status item's stop at the same moment
        advance(0.05);
        EXPECT_EQ(view.failures.size(), r.question ? 1u : 0u);
        EXPECT_EQ(result.calls, r.results);
        EXPECT_EQ(!result.video.isEmpty(), r.movie);
        if (r.movie)
            EXPECT_TRUE(QFileInfo::exists(result.video));
        // The result is checked after 0.05 s but the closing only now, so the window may close a
        // short while after handing over its result.
        advance(0.2);
        EXPECT_EQ(view.hidden, r.closes);
        EXPECT_EQ(view.closed, r.closes);
        EXPECT_EQ(model->isClosed(), r.closes);
    }
}

TEST_F(AirDeviceWindowModelTest, LossWhileRecordingAsksToSaveAndSaveKeepsOneMovie)
{
    const struct {
        const char *what;
        int action;
        bool joined;
    } rows[] = {{"save", ErrorAlertActionSave, true}, {"done", ErrorAlertActionDone, false}, {"record again", ErrorAlertActionRetry, false}};
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        fresh();
        connected();
        model->link().soundStreamEvent(true, kSound);
        record();
        for (int i = 0; i < 24; ++i) {
            model->link().soundPacket(QByteArray(1920, char(i)));
            advance(1.0 / 12);
        }
        model->link().connectEvent(false);
        settle();
        ASSERT_EQ(view.failures.size(), 1u);
        EXPECT_EQ(view.failures[0].title, "Recording paused, or data connection failed. Would you like to save the clips?");
        // The movie is already finished when the question comes up, so none of the answers can
        // lose it.
        EXPECT_TRUE(QFileInfo::exists(view.failures[0].video));
        EXPECT_TRUE(model->isProcessing());
        // While the question is up, a second loss and the owner's stop change nothing.
        model->link().connectEvent(false);
        model->finishWithComplention(nullptr);
        settle();
        EXPECT_EQ(view.failures.size(), 1u);
        EXPECT_EQ(result.calls, 0);

        // Only now does the result go out. Saving joins movie and sound; the other two answers
        // hand over an empty path.
        view.failures[0].choice(r.action);
        advance(0.05);
        EXPECT_EQ(result.calls, 1);
        if (r.joined) {
            EXPECT_TRUE(result.video.endsWith("-final.mp4"));
            EXPECT_TRUE(QFileInfo::exists(result.video));
            EXPECT_EQ(files(), QStringList{QFileInfo(result.video).fileName()}) << "raw movie and mix are gone";
        } else {
            EXPECT_TRUE(result.video.isEmpty());
            // The sound was mixed whichever answer was given, and the mix removed its segment.
            // That leaves two files, not three.
            EXPECT_EQ(files().size(), 2) << "the raw movie and the mixed sound stay";
        }
        advance(0.2);
        EXPECT_TRUE(view.closed);
    }
}

TEST_F(AirDeviceWindowModelTest, ResultHandsOverWhatExistsAndTheErrorsOnTheWay)
{
    const struct {
        const char *what;
        bool sound;
        bool writerFails, mixFails, joinFails;
        const char *video; // "raw", "joined"
        bool soundHanded;
        const char *error; // which error the result carries: "", "writer", "mix", "join"
        int filesLeft;
    } rows[] = {
        {"no sound: the raw movie", false, false, false, false, "raw", false, "", 1},
        {"sound: the joined movie, nothing else left", true, false, false, false, "joined", false, "", 1},
        {"join fails: raw movie and mix, the partial file gone", true, false, false, true, "raw", true, "join", 2},
        {"mix fails: raw movie, no sound file, the mix's error", true, false, true, false, "raw", false, "mix", 2},
        {"writer fails: what it wrote, with its error", true, true, false, false, "joined", false, "writer", 1},
    };
    for (const auto &r : rows) {
        SCOPED_TRACE(r.what);
        fresh([&] {
            if (r.writerFails)
                parts.writerError = Error("MovieWriter", 28, "No space left on device");
            if (r.mixFails)
                parts.mixError = Error("AudioMixManager", 0, "cannot encode");
            if (r.joinFails)
                parts.joinError = Error("AVCombiner", 0, "cannot join");
        });
        connected();
        if (r.sound)
            model->link().soundStreamEvent(true, kSound);
        record();
        // No packet is sent in this test. A sound stream that is on during the recording is enough
        // to give a segment, and with it a mix and a join.
        advance(1.0);
        model->recordAction(); // stop
        EXPECT_TRUE(model->isProcessing());
        model->finishWithComplention(nullptr); // ignored while processing
        settle();
        ASSERT_EQ(result.calls, 1);
        // A raw movie is named by an upper-case UUID, a hyphen and a number. The "-final" of a
        // joined movie cannot match this pattern.
        if (std::string(r.video) == "raw")
            EXPECT_TRUE(QFileInfo(result.video).fileName().contains(
                QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}-\\d+\\.mp4$")))
                << result.video.toStdString();
        else
            EXPECT_TRUE(result.video.endsWith("-final.mp4"));
        EXPECT_TRUE(QFileInfo::exists(result.video));
        EXPECT_EQ(!result.sound.isEmpty(), r.soundHanded);
        if (!result.sound.isEmpty())
            EXPECT_TRUE(QFileInfo::exists(result.sound));
        const std::string error = result.error ? result.error->domain.toStdString() : "";
        // The first letter of the row's word picks the expected domain. An empty word starts with
        // its terminating zero, matches no letter and so expects no error.
        const std::string expected = *r.error == 'w' ? "MovieWriter" : *r.error == 'm' ? "AudioMixManager"
                                     : *r.error == 'j' ? "AVCombiner" : "";
        EXPECT_EQ(error, expected);
        // With a failed join the raw movie and the mix make two, as the model removes the partial
        // file. With a failed mix they are the raw movie and the segment that was never mixed.
        EXPECT_EQ(files().size(), r.filesLeft) << files().join(" ").toStdString();
    }
}

TEST_F(AirDeviceWindowModelTest, EachRunOfTheSoundStreamIsOneSegmentAtItsOwnTime)
{
    connected();
    model->link().soundStreamEvent(true, kSound);
    record();
    // Time passes in steps of 1/12 s whether the stream is on or off, so play(10) after a stop
    // makes a gap of 10 s. Packets sent in the gap belong to no segment.
    auto play = [&](double seconds) {
        for (int i = 0; i < int(seconds * 12); ++i) {
            model->link().soundPacket(QByteArray(16, 'x'));
            advance(1.0 / 12);
        }
    };
    play(20);
    model->link().soundStreamEvent(false, {});
    play(10);
    model->link().soundStreamEvent(true, kSound);
    model->link().soundStreamEvent(true, kSound); // a second start without a stop keeps the segment
    play(10);
    model->recordAction();
    settle();
    // All segments go to the mix in a single call after the stop, not one by one as each stream
    // ends.
    ASSERT_EQ(parts.mixed.size(), 1u);
    const auto &segments = parts.mixed[0];
    ASSERT_EQ(segments.size(), 2u);
    EXPECT_NEAR(segments[0].beginDuration, 0, 1e-9);
    // Times may be off by one step of 1/12 s.
    EXPECT_NEAR(segments[0].endDuration, 20, 1.0 / 12);
    EXPECT_NEAR(segments[1].beginDuration, 30, 1.0 / 12);
    EXPECT_NEAR(segments[1].endDuration, 40, 1.0 / 12);
    EXPECT_TRUE(segments[0].path.endsWith("-0.wav"));
    EXPECT_TRUE(segments[1].path.endsWith("-1.wav"));
    // 480 steps of 1/12 s add up to 40 s, but the sum may fall just short of it, and the last
    // whole second shown is then 39.
    EXPECT_GE(view.statusSeconds, 39u);
    EXPECT_LE(view.statusSeconds, 40u);
}

TEST_F(AirDeviceWindowModelTest, RecordingStartsOnceOnAFrameAndAFailedWriterLeavesTheWindowAsItWas)
{
    model->link().connectEvent(true);
    model->recordAction();
    EXPECT_FALSE(model->isRecording()) << "no frame yet";
    // The same window goes on: the flag is read at the next attempt, so no new fixture is needed.
    parts.writerMade = false;
    frame();
    model->recordAction();
    EXPECT_FALSE(model->isRecording());
    EXPECT_EQ(view.messages.size(), 1);
    EXPECT_TRUE(model->look().closable);
    parts.writerMade = true;
    // The failed attempt has not used up the window's one recording.
    record();
    EXPECT_FALSE(model->look().closable);
    EXPECT_FALSE(model->look().volumeEnabled);
    EXPECT_FALSE(model->look().menuEditEnable);
    // The close button while recording stops and saves.
    EXPECT_FALSE(model->shouldClose(true));
    settle();
    EXPECT_EQ(result.calls, 1);
    EXPECT_FALSE(result.video.isEmpty());
    model->recordAction();
    EXPECT_FALSE(model->isRecording()) << "a window records once";
}

TEST_F(AirDeviceWindowModelTest, SoundSwitchAndSliderKeepTheirStateAndQualityMenuOffersTwo)
{
    struct Row {
        const char *what;
        // The number is the slider's position for 'd' and is not used for 't'.
        std::vector<std::pair<char, float>> steps; // 'd' drag to, 't' toggle
        bool audioEnable;
        float volume, latest;
    };
    // `latest` is the value the button goes back to. Switching off at 0.6 stores 0.6, while a drag
    // up to 0.5 leaves it at 0. That is why the last row ends switched on with the volume still at
    // 0.
    const Row rows[] = {
        {"drag to 0 switches off", {{'d', 0.0f}}, false, 0.0f, 0.0f},
        {"drag up again switches on", {{'d', 0.0f}, {'d', 0.5f}}, true, 0.5f, 0.0f},
        {"toggle off and on restores the slider", {{'d', 0.6f}, {'t', 0}, {'t', 0}}, true, 0.6f, 0.6f},
        {"after a drag to 0 the button turns on at the value it remembered", {{'d', 0.0f}, {'t', 0}}, true, 0.0f, 0.0f},
    };
    for (const Row &r : rows) {
        fresh();
        connected();
        for (const auto &[step, value] : r.steps) {
            if (step == 'd')
                model->sliderMoved(value);
            else
                model->audioVolumeAction();
        }
        EXPECT_EQ(model->look().audioEnable, r.audioEnable) << r.what;
        EXPECT_FLOAT_EQ(model->look().volume, r.volume) << r.what;
        EXPECT_FLOAT_EQ(model->latestVolume(), r.latest) << r.what;
    }

    fresh();
    connected();
    const int generation = model->look().menuGeneration;
    ASSERT_EQ(model->look().menuItems.size(), 1u);
    model->settingAction();
    EXPECT_TRUE(model->look().menuVisible);
    // Row 1 gives quality 2: the qualities start at 0 for 4K, which has no row here, so a row's
    // index is one less than its quality.
    model->menuPicked(0, 1);
    EXPECT_EQ(model->exportQuality(), 2);
    EXPECT_FALSE(model->look().menuVisible);
    EXPECT_GT(model->look().menuGeneration, generation);
    // Read after the pick, because the check mark has moved and the generation has gone up to say
    // that the menu changed.
    const MenuItems rows2 = *model->look().menuItems[0]->subItems;
    ASSERT_EQ(rows2.size(), 2u) << "no 4K here";
    EXPECT_EQ(rows2[0]->title, "1080P");
    EXPECT_FALSE(rows2[0]->isCheck);
    EXPECT_TRUE(rows2[1]->isCheck);
    // While recording the menu takes no pick.
    record();
    // Row 0 would set quality 1; the value staying at 2 shows that the pick was turned down.
    model->menuPicked(0, 0);
    EXPECT_EQ(model->exportQuality(), 2);
}

TEST_F(AirDeviceWindowModelTest, BarsFollowThePointerAndHideThreeSecondsAfterItInFullScreen)
{
    connected();
    model->pointerMoved(false);
    EXPECT_FALSE(model->look().barsShown);
    model->settingAction();
    model->pointerMoved(false);
    EXPECT_TRUE(model->look().barsShown) << "the menu keeps them";
    model->menuHidden();
    model->pointerMoved(false);
    EXPECT_FALSE(model->look().barsShown);
    model->setFullScreen(true);
    EXPECT_TRUE(model->look().barsShown);
    // Counted from the switch to full screen: the pointer moves at 2.0 s, the bars are still there
    // at 4.9 s, past the first 3 s, and are gone by 5.1 s, since the movement put the end at 5.0
    // s.
    advance(2.0);
    model->pointerMoved(true);
    advance(2.9);
    EXPECT_TRUE(model->look().barsShown) << "a movement restarts the 3 s";
    advance(0.2);
    EXPECT_FALSE(model->look().barsShown);
}

// A picture of one colour, as the receiver's decoder hands it over (BGRA).
PixelBuffer solid(QColor colour, QSize size = {320, 240})
{
    // On a little-endian machine this format lies in memory as blue, green, red, alpha.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    return PixelBuffer::fromImage(image);
}

// 1/12 s of a 440 Hz sine, 16-bit stereo at 44100 Hz, continuing from `frame`.
QByteArray tone12th(int &frame)
{
    // 44100 / 12 = 3675 frames, each of two 16-bit samples, which makes 4 bytes.
    QByteArray pcm(3675 * 4, '\0');
    auto *s = reinterpret_cast<std::int16_t *>(pcm.data());
    // `frame` belongs to the caller and keeps counting across calls, so neighbouring pieces join
    // without a jump in the wave. A jump would add clicks and false crossings to the measured
    // pitch.
    for (int i = 0; i < 3675; ++i, ++frame)
        s[2 * i] = s[2 * i + 1] = std::int16_t(9000 * std::sin(2 * M_PI * 440 * frame / 44100.0));
    return pcm;
}

// The first channel between two times: its level and its pitch (rising zero crossings a second).
struct Stretch {
    double rms = 0, hz = 0;
};
Stretch between(const test::DecodedSound &sound, double from, double to)
{
    double sum = 0;
    int crossings = 0;
    std::size_t n = 0;
    const std::size_t c = std::size_t(sound.channels);
    // Seconds become whole frames before the channel count is applied, so the index starts on the
    // first channel and stays there: 0.2 s of stereo at 44100 Hz starts at sample 17640. The loop
    // also ends where the sound does.
    for (std::size_t i = std::size_t(from * sound.rate) * c; i < std::size_t(to * sound.rate) * c && i < sound.samples.size();
         i += c, ++n) {
        sum += double(sound.samples[i]) * sound.samples[i];
        // The sample before is the same channel's, c places back; the guard keeps the first frame
        // from reading in front of the buffer.
        crossings += i >= c && sound.samples[i - c] < 0 && sound.samples[i] >= 0;
    }
    // Crossings are divided by the time measured: 264 in 0.6 s, or 26460 frames at 44100 Hz, are
    // 440 a second. A stretch past the end of the sound has no frames and gives zeros instead of a
    // division by zero.
    return n ? Stretch{std::sqrt(sum / double(n)), crossings * double(sound.rate) / double(n)} : Stretch{};
}

TEST_F(AirDeviceWindowModelTest, RealWritersGiveOneMovieWithThePictureAndEachStretchOfSoundAtItsTime)
{
    // Has to be set inside fresh(), before its SetUp() picks the writers.
    fresh([&] { realParts = true; });
    model->link().connectEvent(true);
    model->link().frameArrived(solid(Qt::red));
    settle();
    model->link().soundStreamEvent(true, kSound);
    record();
    // 3 s: red then blue; the sound runs for the first second and the last, silent in between.
    int toneFrame = 0;
    // 36 steps of 1/12 s are 3 s. The sound stops at step 12 (1 s) and returns at step 24 (2 s);
    // the picture changes at step 18 (1.5 s).
    for (int tick = 0; tick < 36; ++tick) {
        if (tick == 18)
            model->link().frameArrived(solid(Qt::blue));
        if (tick == 12)
            model->link().soundStreamEvent(false, {});
        if (tick == 24)
            model->link().soundStreamEvent(true, kSound);
        if (tick < 12 || tick >= 24)
            model->link().soundPacket(tone12th(toneFrame));
        advance(1.0 / 12);
    }
    model->recordAction();
    // Real encoding takes real time, which the virtual clock cannot stand for, so the test waits
    // for the result itself.
    ASSERT_TRUE(test::waitUntil([&] { return result.calls == 1; }, 60));
    EXPECT_FALSE(result.error) << result.error->toString().toStdString();
    ASSERT_TRUE(result.video.endsWith("-final.mp4"));
    EXPECT_EQ(files(), QStringList{QFileInfo(result.video).fileName()}) << "no raw movie, segment or mix is left";
    const test::MovieStreams m = test::probeMovie(result.video);
    EXPECT_TRUE(m.h264);
    EXPECT_TRUE(m.aac);
    EXPECT_EQ(QSize(m.width, m.height), QSize(320, 240));
    EXPECT_NEAR(m.seconds, 3.0, 0.2);
    const test::DecodedSound sound = test::decodeSound(result.video);
    // Each stretch keeps 0.2 s away from the switches at 1 s and 2 s, so that a shift of one step,
    // 1/12 s, does not bring sound into the gap or silence into the tone.
    const Stretch first = between(sound, 0.2, 0.8), gap = between(sound, 1.2, 1.8), last = between(sound, 2.2, 2.8);
    EXPECT_GT(first.rms, 0.1);
    // Over 0.6 s one crossing more or less changes the pitch by about 1.7, so the margin of 10
    // allows for a few.
    EXPECT_NEAR(first.hz, 440, 10);
    EXPECT_LT(gap.rms, 0.01) << "the stream's pause is silence at its time";
    EXPECT_GT(last.rms, 0.1);
    EXPECT_NEAR(last.hz, 440, 10);
}

// Runs without the fixture, so no virtual clock is installed and the real mix is called directly.
TEST(AirRecordingParts, MixThatFailsKeepsTheSegmentsAndOneThatWorksRemovesThem)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath("A-1-0.wav"), good = dir.filePath("B-1-0.wav");
    {
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("RIFF and nothing a reader can use");
    }
    // makeTone hands back an error if it fails, so false here means that the file was written.
    ASSERT_FALSE(test::makeTone(good, 1.0, 440, 44100));
    const AirRecordingParts parts = AirRecordingParts::standard();
    struct Row {
        QString segment;
        bool fails;
    };
    for (const Row &r : {Row{broken, true}, Row{good, false}}) {
        QString path;
        MaybeError error;
        bool done = false;
        // The segment's sound is placed from 0.5 s to 1.5 s. The callback writes to locals of this
        // loop, so the wait below has to see it done before they go out of scope.
        parts.mix({AudioSegmentInfo{r.segment, 0.5, 1.5}}, [&](const QString &p, const MaybeError &e) {
            path = p;
            error = e;
            done = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return done; }, 30));
        // The path comes back in both cases, so a caller has to look at the error, not the path,
        // to know whether there is a file.
        EXPECT_EQ(path, airMixPath(r.segment));
        EXPECT_EQ(bool(error), r.fails);
        EXPECT_EQ(QFileInfo::exists(r.segment), r.fails) << "the segment stays until the track holds its sound";
        EXPECT_EQ(QFileInfo::exists(path), !r.fails);
    }
}

} // namespace
} // namespace zv
