/*
 * Settles where the deck's state lives, then loads it. settleStart tries the session named by
 * NSM_URL first, takes the path from that session or else from --state, and reads the file there.
 * A missing or damaged file leaves state empty, and the deck still starts.
 */
#include "deck_start.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace spoolwave {
namespace {

// A session manager answers at once; one that does not is not there.
constexpr std::chrono::seconds kSessionAnswer(10);

// The file a deck keeps in its directory of the session.
constexpr const char* kSessionStateFile = "state.json";

void say(const std::string& text) { std::fprintf(stderr, "spoolwave: %s\n", text.c_str()); }

}  // namespace

DeckStart settleStart(const CommandLine& line, const std::string& executable) {
    DeckStart start;
    const char* url = std::getenv("NSM_URL");
    if (url != nullptr && url[0] != '\0') {
        std::string why;
        // A null result is not fatal: the code goes on to --state as if NSM_URL were unset.
        start.session = NsmClient::join(url, executable, kSessionAnswer, &why);
        if (start.session == nullptr)
            say(why + "; the deck starts without a session manager");
    }
    if (start.session != nullptr) {
        start.statePath = start.session->opened().path + "/" + kSessionStateFile;
        if (!line.stateFile.empty())
            say("under a session manager the session keeps the deck's state: --state is not used");
    } else if (!line.stateFile.empty()) {
        // Made absolute now, so that a later change of working directory does not move the file
        // that gets saved.
        start.statePath = std::filesystem::absolute(line.stateFile.utf8_string()).string();
    }
    if (start.statePath.empty())
        return start;

    StateFileRead read = readStateFile(start.statePath);
    switch (read.status) {
    case StateFileRead::Status::Read:
        read.state.tape = tapeAsLoaded(start.statePath, read.state.tape);
        start.state = read.state;
        break;
    case StateFileRead::Status::Missing:
        // In a session that is a deck new to it.
        if (start.session == nullptr)
            say("there is no state file " + start.statePath + " yet: the deck starts afresh and writes it on exit");
        break;
    case StateFileRead::Status::Damaged: {
        // Kept for the application, which shows a notice and refuses the session's open with it.
        start.damage = read.reason;
        const std::string aside = start.statePath + ".damaged";
        // Moves the damaged file out of the way of the next save; an earlier .damaged file is
        // replaced.
        const bool kept = std::rename(start.statePath.c_str(), aside.c_str()) == 0;
        say("cannot read the state file " + start.statePath + ": " + read.reason + "; the deck starts afresh" +
            (kept ? " (the file is kept as " + aside + ")" : ""));
        break;
    }
    }
    return start;
}

}  // namespace spoolwave
