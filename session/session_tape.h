// A session manager's session keeps everything a deck needs in the deck's own
// directory, so that the session can be archived and moved as a whole: a tape
// from elsewhere is reached through a symbolic link there, named after it.
#pragma once

#include <string>

namespace spoolwave {

// The path by which directory reaches tape: tape itself when it lies in
// directory, else a link there to it (made if need be; a name that is taken by
// another file gets a number). "" with why if no link could be made.
std::string tapeInSession(const std::string& directory, const std::string& tape, std::string* error);

}  // namespace spoolwave
