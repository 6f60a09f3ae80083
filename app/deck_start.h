// How a deck starts: on its own, from its state file (--state), or in a
// session manager's session (NSM_URL), which says where the deck's state
// lives and what its sound server client is called. Settled before the
// toolkit starts, so that the deck reaches its sound server only once the
// session manager has opened it.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "command_line.h"
#include "deck_state_file.h"
#include "nsm_client.h"

namespace spoolwave {

struct DeckStart {
    std::unique_ptr<NsmClient> session;  // the session manager, if the deck joined one
    std::string statePath;               // where the state is read and saved; empty: nowhere
    std::optional<SavedDeck> state;      // what it held (its tape's path absolute)
    std::string damage;                  // why the state file could not be read
};

// With NSM_URL set, announces the deck and waits for its open (a failure is
// said on standard error and the deck starts on its own). A damaged state
// file is said on standard error and kept beside, as FILE.damaged.
DeckStart settleStart(const CommandLine& line, const std::string& executable);

}  // namespace spoolwave
