// Where the link lives: Unix-domain sockets in a directory that only this user
// can enter, so nothing listens on the network and no other user reaches a deck.
#pragma once

#include <string>

namespace spoolwave {

// The user's private link directory (mode 0700, owned by the user, not a
// symlink), created if missing: inside the runtime directory, else a fallback
// under /tmp. Empty when no such directory can be had.
std::string linkDirectory();

// Paths derived from a service name, identical in every deck of this user.
// Empty when there is no private directory or the name is not a plain name.
std::string linkSocketPath(const std::string& service);    // what sync decks connect to
std::string linkToolkitPath(const std::string& service);   // the master's inner listener
std::string linkLockPath(const std::string& service);      // held while a deck is master

}  // namespace spoolwave
