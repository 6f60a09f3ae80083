// The deck's state file: what is written comes back whole, a damaged file is
// refused with its reason, and a write cut short leaves the old file as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "child_process.h"
#include "deck_state_file.h"
#include "session_tape.h"
#include "tape_files.h"

using namespace spoolwave;
namespace fs = std::filesystem;

namespace {

// The order in which directory_iterator yields entries is unspecified, so the names are sorted to
// make a comparison with a fixed list repeatable. Names starting with a dot are listed too, so a
// hidden leftover would show up as well.
std::vector<std::string> filesIn(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// All four states go to the same path in turn, so every write after the first also replaces an
// existing file. fresh stays untouched to show that the defaults survive the trip too.
TEST(DeckStateFile, WhatIsWrittenComesBackWhole) {
    using Role = SavedDeck::Role;
    SavedDeck fresh;
    SavedDeck master;
    master.tape = "/set/drone.wav";
    master.level = 80;
    master.pan = -30;
    master.role = Role::Master;
    master.window = SavedDeck::Corner{0, 0};
    SavedDeck sync;
    // The escapes are UTF-8 bytes for accented letters, and the quotation marks have to be escaped
    // inside a JSON string. A tape name must survive both.
    sync.tape = "/set/bells \xc3\xa9t\xc3\xa9 \"quoted\".ogg";
    sync.once = true;
    sync.level = 37.5f;  // a halved level keeps its fraction
    sync.muted = true;
    sync.pan = 110;  // nudged past the slider's end
    // About 0.27993 seconds, a fraction with no finite decimal form. The file has to carry enough
    // digits for the equality check below to hold.
    sync.positionSeconds = 12345.0 / 44100;
    sync.envelopeMs = 10;
    sync.fadeOutLimit = -2147483648;  // a doubled limit wraps
    sync.fadeInLimit = 40;
    sync.role = Role::Sync;
    sync.window = SavedDeck::Corner{-1280, 32767};
    sync.audio = "jack";
    sync.networkSync = true;
    sync.networkLead = true;
    sync.startStopSync = false;
    SavedDeck random;
    random.tape = "relative/tape.flac";
    random.once = true;
    random.randomPlay = true;
    random.level = 0;
    random.envelopeMs = 1000;
    random.audio = "pulse";

    TempDir dir;
    const std::string path = dir.path("deck.json");
    for (const SavedDeck& state : {fresh, master, sync, random}) {
        // An empty string means the write succeeded; otherwise it holds the reason. The test stops
        // here on failure, because reading on would compare against the state left by the previous
        // round.
        ASSERT_EQ(writeStateFile(path, state), "");
        const StateFileRead read = readStateFile(path);
        ASSERT_EQ(read.status, StateFileRead::Status::Read) << read.reason << "\n" << fileText(path);
        EXPECT_TRUE(read.state == state) << fileText(path);
    }
    EXPECT_EQ(filesIn(dir.root()), std::vector<std::string>{"deck.json"}) << "a temporary file was left behind";
}

TEST(DeckStateFile, AFileNamesOnlyWhatItSetsAndMayCarryMore) {
    // Keys the parser does not know, here one with a string and one with an array, are passed over
    // and do not fail the parse. Fields the text leaves out keep the values of a default
    // SavedDeck, which is why expected sets only two.
    const StateParse parsed = parseState(R"({"level": 40, "role": "sync", "comment": "bass", "future": [1, 2]})");
    ASSERT_TRUE(parsed.state) << parsed.error;
    SavedDeck expected;
    expected.level = 40;
    expected.role = SavedDeck::Role::Sync;
    EXPECT_TRUE(*parsed.state == expected);
}

TEST(DeckStateFile, ADamagedFileIsRefusedWithWhatIsWrong) {
    // named is a fragment the reason must contain, usually the offending key in its quotes. A
    // number of the right type can still be refused: envelope_ms rejects 250, while the round trip
    // above keeps 10 and 1000, and 1e12 is beyond a 32-bit limit.
    const struct {
        std::string text;
        std::string named;
    } cases[] = {
        {"", "not JSON"},
        {"{\"level\": 40", "not JSON"},
        {"\x89PNG\r\n\x1a\n\x00\x00", "not JSON"},
        {"[1, 2]", "no JSON object"},
        {"42", "no JSON object"},
        {R"({"level": "loud"})", "\"level\""},
        {R"({"level": null})", "\"level\""},
        {R"({"muted": 1})", "\"muted\""},
        {R"({"mode": "twice"})", "\"mode\""},
        {R"({"role": "boss"})", "\"role\""},
        {R"({"audio": "alsa"})", "\"audio\""},
        {R"({"envelope_ms": 250})", "\"envelope_ms\""},
        {R"({"envelope_ms": 500.5})", "\"envelope_ms\""},
        {R"({"fade_in_limit": 1e12})", "\"fade_in_limit\""},
        {R"({"position_seconds": -1})", "\"position_seconds\""},
        {R"({"tape": 7})", "\"tape\""},
        {R"({"window": {"x": 1.5, "y": 2}})", "\"x\""},
        {R"({"window": [1, 2]})", "\"window\""},
        {R"({"format": 2})", "format 2"},
    };
    TempDir dir;
    const std::string path = dir.path("deck.json");
    for (const auto& c : cases) {
        writeBytes(path, c.text);
        const StateFileRead read = readStateFile(path);
        EXPECT_EQ(read.status, StateFileRead::Status::Damaged) << c.text;
        EXPECT_NE(read.reason.find(c.named), std::string::npos) << c.text << "\n" << read.reason;
        // A refused file must yield a default state, so that a caller never sees fields filled in
        // before the bad one was met.
        EXPECT_TRUE(read.state == SavedDeck{}) << c.text;
    }
    // An absent file has a status of its own, so callers can tell it from one that exists but
    // cannot be used.
    EXPECT_EQ(readStateFile(dir.path("none.json")).status, StateFileRead::Status::Missing);
    // Nothing is read that could block or run on for ever.
    ASSERT_EQ(mkfifo(dir.path("pipe").c_str(), 0600), 0);
    // Opening a FIFO for reading normally waits for a writer, and /dev/zero never reaches an end.
    // If the reader lost its check for such paths, this loop would hang instead of failing.
    for (const std::string& notAFile : {dir.root(), dir.path("pipe"), std::string("/dev/zero")})
        EXPECT_EQ(readStateFile(notAFile).status, StateFileRead::Status::Damaged) << notAFile;
    // 2 << 20 is 2,097,152 characters of tape name. The text is well-formed JSON with a string for
    // the tape, so its size is what this case is about.
    writeBytes(path, "{\"tape\": \"" + std::string(2 << 20, 'x') + "\"}");
    EXPECT_EQ(readStateFile(path).status, StateFileRead::Status::Damaged) << "a file of megabytes";
}

// The write is cut short as a full disk would cut it: the process may write
// only a few bytes more. The old file stays whole and nothing is left beside it.
TEST(DeckStateFile, AWriteCutShortLeavesTheOldFileWhole) {
    TempDir dir;
    const std::string path = dir.path("deck.json");
    SavedDeck old;
    old.tape = "/set/old.wav";
    ASSERT_EQ(writeStateFile(path, old), "");
    const std::string before = fileText(path);
    SavedDeck next;
    // This path is 4009 characters long, so the new state cannot fit within the 64 bytes allowed
    // below.
    next.tape = "/set/" + std::string(4000, 'n') + ".wav";

    // The size limit and the ignored signal apply to a whole process, so the write runs in a child
    // and the test process keeps its own settings.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills a process that exceeds its file size limit. Ignored, it lets
        // the write fail with an error, which writeStateFile can then report and clean up after.
        signal(SIGXFSZ, SIG_IGN);
        const rlimit small{64, 64};
        setrlimit(RLIMIT_FSIZE, &small);
        // Exit code 1 stands for a reported failure, the outcome wanted here. _exit ends the child
        // at once, so it neither carries on with the rest of the test nor runs the exit handlers
        // inherited from the parent.
        _exit(writeStateFile(path, next).empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << "the cut write was taken as done";
    EXPECT_EQ(fileText(path), before);
    EXPECT_EQ(filesIn(dir.root()), std::vector<std::string>{"deck.json"});
}

TEST(DeckStateFile, TapesBesideTheFileAreKeptRelativeToIt) {
    // Each row is checked in both directions. /settings/x.wav begins with the same letters as /set
    // but lies outside that directory, so a plain text prefix test would wrongly shorten it. An
    // empty tape stays empty and does not turn into the directory.
    const struct {
        std::string statePath, tape, saved;
    } cases[] = {
        {"/set/deck.json", "/set/drone.wav", "drone.wav"},
        {"/set/deck.json", "/set/tapes/bass.flac", "tapes/bass.flac"},
        {"/set/deck.json", "/other/bells.ogg", "/other/bells.ogg"},
        {"/set/deck.json", "/settings/x.wav", "/settings/x.wav"},
        {"/set/deck.json", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tapeAsSaved(c.statePath, c.tape), c.saved) << c.tape;
        EXPECT_EQ(tapeAsLoaded(c.statePath, c.saved), c.tape) << c.saved;
    }
}

TEST(SessionTape, ATapeFromElsewhereIsReachedByALinkNamedAfterIt) {
    TempDir dir;
    const std::string session = dir.path("Spool Wave.nABCD");
    const std::string tape = dir.path("drone.wav");
    const std::string other = dir.path("other/drone.wav");
    // Only the second tape's directory is made here. The session directory is left for
    // tapeInSession to create.
    fs::create_directories(dir.path("other"));
    writeBytes(tape, "one");
    // The two tapes share a file name but differ in content, so reading through the second link
    // shows which one it reaches.
    writeBytes(other, "two");

    std::string error;
    const std::string link = tapeInSession(session, tape, &error);
    EXPECT_EQ(link, session + "/drone.wav") << error;
    EXPECT_EQ(fs::read_symlink(link), fs::path(tape));
    // Asking again must find the existing link by its target. Checking only whether the name is
    // taken would give drone-2.wav for the same tape.
    EXPECT_EQ(tapeInSession(session, tape, &error), link) << "the same tape gets a second link";
    // Another tape of the same name gets a name of its own.
    const std::string second = tapeInSession(session, other, &error);
    EXPECT_EQ(second, session + "/drone-2.wav") << error;
    EXPECT_EQ(fileText(second), "two");
    // A tape in the session is reached as it is.
    EXPECT_EQ(tapeInSession(session, link, &error), link);
}
