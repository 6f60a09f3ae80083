// The gate's check of what a sync deck sends, message by message; and what a
// sync deck takes from a master's word on its loop start.
#include <gtest/gtest.h>

#include <string>

#include "link_timing.h"
#include "link_wire.h"

using namespace spoolwave;

namespace {

// Built from iterators so that zero bytes inside a message stay in the string; a C string would
// end at the first.
std::string bytes(std::initializer_list<unsigned char> list) { return std::string(list.begin(), list.end()); }

// A named message: code, 32-bit little-endian length, name.
std::string named(unsigned char code, const std::string& name) {
    // The length counts the name only: TAPE SYNC has 9 bytes, so code 10 gives 10, 9, 0, 0, 0 and
    // then the name, 14 bytes in all.
    const auto n = static_cast<std::uint32_t>(name.size());
    return bytes({code, static_cast<unsigned char>(n), static_cast<unsigned char>(n >> 8),
                  static_cast<unsigned char>(n >> 16), static_cast<unsigned char>(n >> 24)}) +
           name;
}

}  // namespace

// The rows pin three answers: Complete with the number of bytes to consume, Incomplete while the
// bytes so far could still grow into an allowed message, and Invalid when more bytes could not
// help. Before the handshake only code 10 gets through; after it codes 4, 7 and 11 do, and a
// second 10 is refused.
TEST(PeerMessage, EachMessageIsJudgedByWhatTheHandshakeAllows) {
    struct Case {
        const char* what;
        bool handshakeDone;
        std::string data;
        PeerMessage verdict;
        // Bytes taken by the first message alone: a handshake with an advise behind it still gives
        // 14, and a disconnect, which has no length field, gives 1 although another byte follows.
        // In rows that are not Complete the 0 is not compared.
        std::size_t size;
    };
    const std::string longest(kMaxLinkNameBytes, 'x');
    // The topic that is one too long claims 1 + 256 = 257 bytes and sends none of them, so the
    // refusal has to come from the length alone, without waiting for the name. In the topic cut
    // short, substr(0, 9) keeps the 5 header bytes and 4 of the 9 name bytes.
    const Case cases[] = {
        {"nothing yet", false, "", PeerMessage::Incomplete, 0},
        {"handshake code alone", false, bytes({10}), PeerMessage::Incomplete, 0},
        {"handshake, length cut short", false, bytes({10, 9, 0}), PeerMessage::Incomplete, 0},
        {"handshake, topic cut short", false, named(10, "TAPE SYNC").substr(0, 9), PeerMessage::Incomplete, 0},
        {"handshake", false, named(10, "TAPE SYNC"), PeerMessage::Complete, 14},
        {"handshake, then more", false, named(10, "TAPE SYNC") + named(4, "smth"), PeerMessage::Complete, 14},
        {"handshake, longest topic", false, named(10, longest), PeerMessage::Complete, 5 + kMaxLinkNameBytes},
        {"handshake, topic one too long", false, bytes({10, 1, 1, 0, 0}), PeerMessage::Invalid, 0},
        {"handshake, length all ones", false, bytes({10, 0xff, 0xff, 0xff, 0xff}), PeerMessage::Invalid, 0},
        {"advise start before handshake", false, named(4, "smth"), PeerMessage::Invalid, 0},
        {"disconnect before handshake", false, bytes({11}), PeerMessage::Invalid, 0},
        {"garbage before handshake", false, "not a deck", PeerMessage::Invalid, 0},
        {"advise start", true, named(4, "smth"), PeerMessage::Complete, 9},
        {"advise stop", true, named(7, "smth"), PeerMessage::Complete, 9},
        {"advise start, empty item", true, named(4, ""), PeerMessage::Complete, 5},
        {"advise start, item cut short", true, named(4, "smth").substr(0, 7), PeerMessage::Incomplete, 0},
        {"advise start, item too long", true, bytes({4, 0xff, 0xff, 0xff, 0xff}), PeerMessage::Invalid, 0},
        {"disconnect", true, bytes({11, 4}), PeerMessage::Complete, 1},
        {"second handshake", true, named(10, "TAPE SYNC"), PeerMessage::Invalid, 0},
        {"execute", true, bytes({1, 1, 4, 0, 0, 0}) + "boom", PeerMessage::Invalid, 0},
        {"poke", true, named(6, "smth"), PeerMessage::Invalid, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const PeerMessageCheck check = checkPeerMessage(reinterpret_cast<const unsigned char*>(c.data.data()),
                                                        c.data.size(), c.handshakeDone);
        EXPECT_EQ(check.verdict, c.verdict);
        if (c.verdict == PeerMessage::Complete) {
            EXPECT_EQ(check.size, c.size);
        }
    }
}

// A master's word on its loop start is two numbers, or three from a master on
// JACK (its server's frame); anything else is not a moment to start on.
TEST(LoopStartWord, TwoOrThreePlainNumbersOfSaneSize) {
    const auto timing = [](std::int64_t at, std::int64_t pass, std::optional<std::uint32_t> frame) {
        return std::optional<LoopStart>(LoopStart{at, pass, frame});
    };
    // Many rows sit on an edge: 4294967295 is the largest 32-bit frame and one more is refused, a
    // pass of 0 is accepted but a start of 0 is not, and 3600000000001 ns is one nanosecond over
    // an hour. Spacing is strict too: a doubled or trailing space fails.
    const struct {
        std::string text;
        std::optional<LoopStart> expected;
    } cases[] = {
        {"5000000000 2000000000", timing(5000000000, 2000000000, std::nullopt)},
        {"5000000000 0", timing(5000000000, 0, std::nullopt)},
        {"5000000000 2000000000 4294967295", timing(5000000000, 2000000000, 4294967295u)},
        {"5000000000 2000000000 0", timing(5000000000, 2000000000, 0u)},
        {"5000000000 2000000000 4294967296", std::nullopt},
        {"5000000000 2000000000 -1", std::nullopt},
        {"5000000000 2000000000 ", std::nullopt},
        {"5000000000 2000000000 7 8", std::nullopt},
        {"5000000000  2000000000", std::nullopt},
        {"5000000000 2000000000x", std::nullopt},
        {"0 2000000000", std::nullopt},
        {"-5 2000000000", std::nullopt},
        {"5000000000 3600000000001", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.text + "'");
        const auto parsed = parseLoopStart(c.text);
        // Ends the test on a mismatch, so past the next check both optionals hold a value and may
        // be dereferenced.
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        if (!parsed)
            continue;
        EXPECT_EQ(parsed->atNs, c.expected->atNs);
        EXPECT_EQ(parsed->passNs, c.expected->passNs);
        EXPECT_EQ(parsed->serverFrame, c.expected->serverFrame);
        // An accepted text must be exactly what the encoder writes, so a frame of 0 is written out
        // while an absent frame adds nothing.
        EXPECT_EQ(encodeLoopStart(*parsed), c.text) << "said back as it was said";
    }
}

// A master tells each link of a loop start once, and again whenever its word
// on it moves: on JACK by a frame of the server's clock, else by more than a
// few frames' time; another loop start is always told.
TEST(LoopStartWord, ToldAgainWhenItMoves) {
    constexpr std::int64_t kAt = 5'000'000'000;
    constexpr std::int64_t kPass = 2'000'000'000;
    const LoopStart told{kAt, kPass, std::nullopt};
    const LoopStart toldOnJack{kAt, kPass, 1000u};
    // Without a frame, the rows put the limit between 10,000 and 300,000 ns, and a move to an
    // earlier moment counts as well. On JACK the frame decides: 40,000 ns off with frame 1000
    // unchanged is not told, but 128 frames later is; 128 / 44100 s is that row's 2,902,494 ns.
    const struct {
        const char* what;
        std::optional<LoopStart> told;
        LoopStart next;
        bool again;
    } cases[] = {
        {"nothing told yet", std::nullopt, told, true},
        {"the same word", told, told, false},
        {"moved 10 us", told, {kAt + 10'000, kPass, std::nullopt}, false},
        {"moved 0.3 ms", told, {kAt + 300'000, kPass, std::nullopt}, true},
        {"moved 2 ms earlier", told, {kAt - 2'000'000, kPass, std::nullopt}, true},
        {"the next loop start", told, {kAt + kPass, kPass, std::nullopt}, true},
        {"on JACK, the same frame, its moment read 40 us off", toldOnJack, {kAt + 40'000, kPass, 1000u}, false},
        {"on JACK, a period later", toldOnJack, {kAt + 2'902'494, kPass, 1128u}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(tellAgain(c.told, c.next), c.again);
    }
}
