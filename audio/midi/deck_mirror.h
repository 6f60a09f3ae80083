// What the callback needs to know of the deck to do what a key does to the
// sound on a MIDI event's own frame. The deck's window publishes it whole in
// one atomic word after every change it makes, stamped with how many MIDI
// events it has handled; the callback keeps its own copy, moved on by the
// presses it makes, until the window has caught up with them.
#pragma once

#include <cstdint>

namespace spoolwave::audio {

struct DeckMirror {
    static constexpr std::uint32_t kNoVoice = 127;

    std::uint32_t voice = kNoVoice; // the deck's tape's voice
    bool sliderUp = false;          // the level slider stands above 0 (M mutes)
    bool muteMark = false;          // the deck is muted (M's mark)
    bool digitsSetLevel = false;    // the digit keys set the level (no fade's limit)
    bool unmuteArmed = false;       // J waits to unmute at the loop start
    bool muteArmed = false;         // J waits to mute at the loop start
    bool onePassArmed = false;      // K waits for the loop start
    bool master = false;            // the deck is its machine's master
    bool syncArmed = false;         // the deck waits for its master's loop start
    bool playing = false;           // the tape plays, as the window hears it
    std::uint32_t levelPermille = 0; // the level an unmute brings back, 0..1000
    std::uint32_t handled = 0;      // MIDI events the window has handled (wraps)

    std::uint64_t pack() const {
        return std::uint64_t{voice & 0x7F} | std::uint64_t{sliderUp} << 7 | std::uint64_t{muteMark} << 8 |
               std::uint64_t{digitsSetLevel} << 9 | std::uint64_t{unmuteArmed} << 10 |
               std::uint64_t{onePassArmed} << 11 | std::uint64_t{master} << 12 | std::uint64_t{syncArmed} << 13 |
               std::uint64_t{levelPermille & 0x3FF} << 14 | std::uint64_t{muteArmed} << 24 | std::uint64_t{playing} << 25 |
               std::uint64_t{handled} << 32;
    }
    static DeckMirror unpack(std::uint64_t word) {
        DeckMirror mirror;
        mirror.voice = word & 0x7F;
        mirror.sliderUp = word >> 7 & 1;
        mirror.muteMark = word >> 8 & 1;
        mirror.digitsSetLevel = word >> 9 & 1;
        mirror.unmuteArmed = word >> 10 & 1;
        mirror.onePassArmed = word >> 11 & 1;
        mirror.master = word >> 12 & 1;
        mirror.syncArmed = word >> 13 & 1;
        mirror.levelPermille = word >> 14 & 0x3FF;
        mirror.muteArmed = word >> 24 & 1;
        mirror.playing = word >> 25 & 1;
        mirror.handled = static_cast<std::uint32_t>(word >> 32);
        return mirror;
    }
    float level() const { return static_cast<float>(levelPermille) / 1000.0f; }
};

} // namespace spoolwave::audio
