// The real deck's window as the performer sees it on a private display:
// found by its process, photographed, its parts compared pixel by pixel.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "child_process.h"
#include "wait.h"

// The visible deck window of process pid, or "" if none came within the timeout.
inline std::string deckWindow(const PrivateDisplay& display, pid_t pid,
                              std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    std::string window;
    waitFor([&] {
        std::istringstream ids(commandOutput("xdotool search --all --onlyvisible --pid " + std::to_string(pid) +
                                                 " --name '^Spool Wave$' 2>/dev/null",
                                             display.env()));
        return static_cast<bool>(ids >> window);
    }, timeout, [] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    return window;
}

// Photographs the window into png once it is drawn: the background in the
// given colour (as ImageMagick names it) and text in the status bar.
inline bool photographDrawn(const PrivateDisplay& display, const std::string& window, const std::string& png,
                            const std::string& background = "srgb(120,0,0)") {
    return waitFor([&] {
        commandOutput("import -window " + window + " " + png, display.env());
        return commandOutput("convert " + png + " -format '%[pixel:p{160,150}]' info:") == background &&
               commandOutput("convert " + png +
                             " -gravity south -crop 0x20+0+0 -format '%[fx:minima.r<0.5 && maxima.r>0.8]' info:") ==
                   "1";
    }, std::chrono::seconds(10), [] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); });
}

// The status bar's first field (the tape's name) of a photographed deck, as its own PNG.
inline std::string nameField(const std::string& png) {
    const std::string field = png + ".name.png";
    commandOutput("convert " + png + " -gravity southwest -crop 150x20+0+0 +repage " + field);
    return field;
}

// How many pixels differ between two pictures of the same size (-1 if they cannot be compared).
inline long differingPixels(const std::string& a, const std::string& b) {
    const std::string count = commandOutput("compare -metric AE " + a + " " + b + " null: 2>&1");
    char* end = nullptr;
    const long value = std::strtol(count.c_str(), &end, 10);
    return end != count.c_str() ? value : -1;
}
