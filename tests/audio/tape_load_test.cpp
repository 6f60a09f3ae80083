// Loading a tape on a thread of its own: the tape and its overview come back
// to the caller's thread, a file that cannot be loaded comes back as a
// failure, and a load called off gives up at its next block and never reports.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <atomic>
#include <thread>

#include "bass_api.h"
#include "engine.h"
#include "tape_files.h"
#include "tape_load.h"
#include "wait.h"

using namespace spoolwave::audio;
using namespace std::chrono_literals;

namespace {

class TapeLoadTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        chooseOutput(OutputKind::Offline);
        ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    }

    // Starts a load of `name` that counts its reports and notes the thread they came on.
    std::unique_ptr<TapeLoad> start(const std::string& name) {
        return std::make_unique<TapeLoad>(dir_.path(name), [this] {
            reportedOn_ = std::this_thread::get_id();
            ++reports_;
        });
    }

    TempDir dir_;
    std::atomic<int> reports_{0};
    std::thread::id reportedOn_;
};

TEST_F(TapeLoadTest, TheTapeAndItsOverviewComeBackOnceDecodedOffTheCallersThread) {
    ASSERT_TRUE(writeTone(dir_.path("tone.wav"), ToneSpec{.seconds = 2.0, .amplitude = 0.5}));
    const std::unique_ptr<TapeLoad> load = start("tone.wav");
    ASSERT_TRUE(waitFor([&] { return load->ended(); }, 10s));
    EXPECT_EQ(reports_, 1);
    EXPECT_NE(reportedOn_, std::this_thread::get_id());
    EXPECT_EQ(load->percent(), 99);

    ASSERT_EQ(load->overview().buckets.size(), kOverviewBuckets);
    EXPECT_NEAR(load->overview().buckets[500].max, 16384, 20);
    const HSAMPLE sample = load->takeSample(BASS_SAMPLE_LOOP);
    ASSERT_NE(sample, 0u);
    EXPECT_EQ(BASS_ChannelGetLength(sample, BASS_POS_BYTE), 2u * 44100 * 4);
    const HCHANNEL channel = BASS_SampleGetChannel(sample, 0);
    EXPECT_EQ(BASS_ChannelFlags(channel, 0, 0), BASS_SAMPLE_LOOP);
    EXPECT_EQ(BASS_ChannelIsActive(channel), BASS_ACTIVE_STOPPED);
    EXPECT_EQ(load->takeSample(0), 0u) << "a tape is taken once";
    BASS_SampleFree(sample);
}

TEST_F(TapeLoadTest, AFileThatCannotBeLoadedComesBackAsAFailure) {
    writeBytes(dir_.path("notes.txt"), "no sound in here");
    for (const char* name : {"notes.txt", "missing.wav"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<TapeLoad> load = start(name);
        ASSERT_TRUE(waitFor([&] { return load->ended(); }, 10s));
        EXPECT_EQ(load->takeSample(0), 0u);
        EXPECT_TRUE(load->overview().buckets.empty());
    }
    EXPECT_EQ(reports_, 2);
}

TEST_F(TapeLoadTest, ALoadCalledOffNeverReports) {
    // Long enough to be decoded in halves, at another rate: the slowest way.
    ASSERT_TRUE(writeTone(dir_.path("long.wav"), ToneSpec{.seconds = 30.0, .channels = 1, .rate = 48000}));
    // Once called off (the load's end), its thread has ended: no report can come later.
    for (int i = 0; i < 5; ++i)
        start("long.wav").reset();
    EXPECT_EQ(reports_, 0);
}

// Each way through the decoder looks at the watch before its first block.
TEST(LoadWatch, ALoadCalledOffDecodesNothing) {
    TempDir dir;
    const struct {
        const char* name;
        ToneSpec spec;
    } files[] = {
        {"16-bit.wav", ToneSpec{.seconds = 2.0}},
        {"48k.wav", ToneSpec{.seconds = 2.0, .rate = 48000}},
        {"halves.flac", ToneSpec{.seconds = 25.0, .channels = 1, .format = SF_FORMAT_FLAC | SF_FORMAT_PCM_16}},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        ASSERT_TRUE(writeTone(dir.path(file.name), file.spec));
        LoadWatch whole;
        ASSERT_NE(loadTape(dir.path(file.name).c_str(), 44100, &whole), nullptr);
        EXPECT_GE(whole.decoded, whole.expected);
        EXPECT_GT(whole.expected, 0);

        LoadWatch calledOff;
        calledOff.cancelled = true;
        EXPECT_EQ(loadTape(dir.path(file.name).c_str(), 44100, &calledOff), nullptr);
        EXPECT_EQ(calledOff.decoded, 0);
    }
}

}  // namespace
