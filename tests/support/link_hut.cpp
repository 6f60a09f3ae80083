/*
 * Drives LinkHut through tmux: keys go in with send-keys, and its state is read back by capturing
 * the screen and splitting the row under the heading at its bars. The queries keep nothing between
 * calls; each captures the screen afresh, so join() polls them after a key press. They pick words
 * by position, so they depend on the order of the columns.
 */
#include "link_hut.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "wait.h"

using namespace std::chrono_literals;

namespace {

std::string joinedWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words)
        text += word + " ";
    return text;
}

}  // namespace

LinkHutScreen::LinkHutScreen(const NetNamespace& ns, const std::string& socket) : socket_(socket) {
    const char* jack = std::getenv("JACK_DEFAULT_SERVER");
    // Detached and of a fixed size, so it needs no terminal of the caller's. env stands before the
    // namespace command, so both that and LinkHut inherit the server name.
    run("new-session -d -x 120 -y 20 'env JACK_DEFAULT_SERVER=" + std::string(jack != nullptr ? jack : "default") +
        " " + joinedWords(ns.exec()) + " LinkHut'");
}

LinkHutScreen::~LinkHutScreen() { run("kill-server"); }

bool LinkHutScreen::join(bool sharesPlay, std::string& why) {
    // The status row shows that LinkHut is on screen; keys are sent only after that.
    if (!waitFor([&] { return !status().empty(); }, 10s)) {
        why = "LinkHut did not come up";
        return false;
    }
    press("a");
    if (!waitFor([&] { const auto words = status(); return !words.empty() && words[0] == "yes"; }, 5s)) {
        why = "LinkHut did not join";
        return false;
    }
    if (!sharesPlay)
        return true;
    press("s");  // it starts with start/stop sync off too
    if (!waitFor([&] { return this->sharesPlay(); }, 5s)) {
        why = "LinkHut's start/stop sync is off: " + ::testing::PrintToString(status());
        return false;
    }
    return true;
}

void LinkHutScreen::press(const std::string& key) { run("send-keys " + key); }

bool LinkHutScreen::sharesPlay() {
    const auto words = status();
    // The word may carry more after it: "yes [playing]" counts as on here and as playing in
    // plays().
    return words.size() > 3 && words[3].rfind("yes", 0) == 0;
}

bool LinkHutScreen::plays() {
    const auto words = status();
    return words.size() > 3 && words[3].find("[playing]") != std::string::npos;
}

double LinkHutScreen::tempo() {
    const auto words = status();
    return words.size() > 4 ? std::atof(words[4].c_str()) : 0.0;
}

std::vector<std::string> LinkHutScreen::status() {
    std::string screen;
    if (FILE* pipe = popen(("tmux -S " + socket_ + " capture-pane -p 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        std::size_t got;
        while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            screen.append(buffer, got);
        pclose(pipe);
    }
    const std::size_t heading = screen.find("enabled | num peers");
    // Either the end of the heading line or npos, so one test below covers a missing heading and a
    // missing row.
    const std::size_t row = heading == std::string::npos ? heading : screen.find('\n', heading);
    if (row == std::string::npos)
        return {};
    std::vector<std::string> words;
    // If no newline follows, the length comes out huge and substr stops at the end of the screen.
    std::string line = screen.substr(row + 1, screen.find('\n', row + 1) - row - 1);
    std::size_t from = 0;
    while (from < line.size()) {
        // "yes | 0 | 4" becomes "yes", "0" and "4". A blank column is kept as an empty word, so
        // those after it hold their positions.
        const std::size_t bar = std::min(line.find('|', from), line.size());
        std::string word = line.substr(from, bar - from);
        word.erase(0, word.find_first_not_of(' '));
        word.erase(word.find_last_not_of(' ') + 1);
        words.push_back(word);
        from = bar + 1;
    }
    return words;
}

// Output and exit status are dropped; a command that failed shows only in what status() reads
// afterwards.
void LinkHutScreen::run(const std::string& command) {
    std::system(("tmux -S " + socket_ + " " + command + " >/dev/null 2>&1").c_str());
}
