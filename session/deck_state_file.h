// A deck's state as a set keeps it: what the performer set by hand, in a
// small human-readable JSON file. Reading never trusts the file; writing
// never leaves a half-written one in its place.
#pragma once

#include <optional>
#include <string>

namespace spoolwave {

struct SavedDeck {
    enum class Role { None, Master, Sync };
    struct Corner {
        int x = 0;
        int y = 0;
        bool operator==(const Corner&) const = default;
    };

    std::string tape;              // the tape's path; empty: none
    bool once = false;             // once mode, else loop mode
    float level = 100;             // the level, which an unmute brings back while muted
    bool muted = false;
    float pan = 0;
    double positionSeconds = 0;    // where the tape stands
    int envelopeMs = 500;          // the envelope speed: 1000, 500, 100 or 10
    int fadeOutLimit = 0;
    int fadeInLimit = 100;
    bool randomPlay = false;
    Role role = Role::None;
    std::optional<Corner> window;  // the window's top-left corner
    std::string audio = "auto";    // the sound server asked for: auto, jack or pulse
    bool networkSync = false;
    bool networkLead = false;    // a playing master leads the session among peers too
    bool startStopSync = true;   // in the session, play and stop are shared with its peers

    bool operator==(const SavedDeck&) const = default;
};

// What a deck does at the moment, beside its state, for those who ask.
struct LiveDeck {
    std::string transport;  // the status bar's word: Playing, Paused or Stopped
    bool armed = false;     // waiting for a master's (or the network session's) loop start
};

// The file's text; live adds what the deck does now.
std::string stateText(const SavedDeck& state, const LiveDeck* live = nullptr);

// A field that is absent keeps its default, so a hand-written file may name
// only what it sets; a field of the wrong kind or value makes the whole text
// damaged. Unknown fields are passed over.
struct StateParse {
    std::optional<SavedDeck> state;
    std::string error;  // why there is none
};
StateParse parseState(const std::string& text);

struct StateFileRead {
    enum class Status { Read, Missing, Damaged };
    Status status = Status::Missing;
    SavedDeck state;     // Read: what the file holds; otherwise the defaults
    std::string reason;  // Missing or Damaged: why
};
StateFileRead readStateFile(const std::string& path);

// Written to a temporary file beside it, flushed to disk and renamed over the
// old one: an interrupted write leaves the old file whole. Returns "" on
// success, else why it failed.
std::string writeStateFile(const std::string& path, const SavedDeck& state);

// A tape inside the state file's directory is kept relative to it, so that a
// set moves with its tapes; any other is kept absolute.
std::string tapeAsSaved(const std::string& statePath, const std::string& tape);
// The tape's absolute path, as the state file names it.
std::string tapeAsLoaded(const std::string& statePath, const std::string& tape);

}  // namespace spoolwave
