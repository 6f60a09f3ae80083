/*
 * Turns a loop start into text for the link and back, and decides when a link needs a new word.
 * The numbers are separated by one space, with the frame left out when there is none. The parser
 * refuses signs, extra spaces and trailing text rather than guessing.
 */
#include "link_timing.h"

#include <charconv>
#include <cstdlib>

#include "tolerances.h"

namespace spoolwave {

namespace {

// A pass longer than an hour is not a loop a deck plays.
constexpr std::int64_t kLongestPassNs = 3600LL * 1'000'000'000;

// Moves `at` past the number only on success. from_chars skips no spaces and takes no plus sign,
// but does take a minus, so callers test for that first.
bool parseNumber(const char*& at, const char* end, std::int64_t& value) {
    const auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || next == at)
        return false;
    at = next;
    return true;
}

}  // namespace

std::string encodeLoopStart(const LoopStart& timing) {
    std::string text = std::to_string(timing.atNs) + " " + std::to_string(timing.passNs);
    if (timing.serverFrame)
        text += " " + std::to_string(*timing.serverFrame);
    return text;
}

std::optional<LoopStart> parseLoopStart(const std::string& text) {
    const char* at = text.data();
    const char* end = at + text.size();
    LoopStart timing;
    if (at == end || *at == '-' || !parseNumber(at, end, timing.atNs) || at == end || *at != ' ')
        return std::nullopt;
    ++at;
    if (at == end || *at == '-' || !parseNumber(at, end, timing.passNs))
        return std::nullopt;
    if (at != end) {
        std::int64_t frame = 0;
        // "5000 2000 48" gives moment 5000, pass 2000 and frame 48; "5000 2000 " fails because
        // nothing follows the second space.
        if (*at != ' ' || ++at == end || *at == '-' || !parseNumber(at, end, frame) || at != end ||
            frame > std::int64_t{UINT32_MAX})
            return std::nullopt;
        timing.serverFrame = static_cast<std::uint32_t>(frame);
    }
    if (timing.atNs <= 0 || timing.passNs > kLongestPassNs)
        return std::nullopt;
    return timing;
}

bool tellAgain(const std::optional<LoopStart>& told, const LoopStart& next) {
    if (!told || !sameLoopStart(*told, next))
        return true;
    // Once a frame is named it alone decides, so a shift in atNs with the same frame is not told
    // again.
    if (next.serverFrame)
        return told->serverFrame != next.serverFrame;
    return std::llabs(told->atNs - next.atNs) > kRetellNs;
}

}  // namespace spoolwave
