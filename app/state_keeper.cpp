/*
 * Captures the deck as a SavedDeck, writes it to the state file and, under a session, tells the
 * manager whether the live deck differs from saved_. That baseline is set by restored() and by a
 * save() that succeeds; a timer compares the deck with it between those calls. Until restored()
 * runs, the comparison is against a default SavedDeck.
 */
#include "state_keeper.h"

#include <filesystem>

#include "deck_snapshot.h"
#include "nsm_client.h"
#include "session_tape.h"

namespace spoolwave {
namespace {

// How often a deck in a session looks for changes to report.
constexpr int kWatchMs = 250;

// A tape's place moves on while it plays: no change the session must save.
bool sameSet(SavedDeck a, SavedDeck b) {
    // Both decks are copies, so levelling the positions here changes neither saved_ nor the
    // caller's capture.
    a.positionSeconds = b.positionSeconds;
    return a == b;
}

}  // namespace

StateKeeper::StateKeeper(spoolwaveFrm& frame, std::string statePath, NsmClient* session)
    : frame_(frame), path_(std::move(statePath)), session_(session) {
    if (session_ != nullptr) {
        watch_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) { reportDirty(); });
        watch_.Start(kWatchMs, wxTIMER_CONTINUOUS);
    }
}

void StateKeeper::restored(const std::string& unloadedTape) {
    unloadedTape_ = unloadedTape;
    saved_ = current();
    reportDirty();
}

SavedDeck StateKeeper::current() const {
    SavedDeck state = captureDeck(frame_);
    if (state.tape.empty())
        state.tape = unloadedTape_;
    return state;
}

std::string StateKeeper::save() {
    const SavedDeck state = current();
    // Only this copy gets the tape path rewritten for the file. state keeps the path as current()
    // reports it, so that saved_ compares equal to the next capture.
    SavedDeck written = state;
    const std::filesystem::path directory = std::filesystem::absolute(path_).parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(directory, ignored);
    if (session_ != nullptr && !written.tape.empty()) {
        std::string error;
        written.tape = tapeInSession(directory.string(), written.tape, &error);
        if (written.tape.empty())
            return error;
    }
    written.tape = tapeAsSaved(path_, written.tape);
    if (std::string failed = writeStateFile(path_, written); !failed.empty())
        return failed;
    saved_ = state;
    reportDirty();
    return "";
}

void StateKeeper::reportDirty() {
    if (session_ != nullptr)
        session_->reportDirty(!sameSet(current(), saved_));
}

}  // namespace spoolwave
