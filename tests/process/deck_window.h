// The real deck's window as the performer sees it on a private display:
// found by its process, photographed, its parts compared pixel by pixel.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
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

// The window manager's frame around a window: where it stands on the screen and its size.
struct FrameGeometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// The window's own geometry grown by the frame's edges (_NET_FRAME_EXTENTS);
// none until the window manager has framed it.
inline std::optional<FrameGeometry> frameGeometry(const PrivateDisplay& display, const std::string& window) {
    const std::string extents = commandOutput("xprop -id " + window + " _NET_FRAME_EXTENTS 2>/dev/null", display.env());
    const std::string info = commandOutput("xwininfo -id " + window + " 2>/dev/null", display.env());
    const auto number = [&info](const char* label, int& value) {
        const size_t at = info.find(label);
        return at != std::string::npos && std::sscanf(info.c_str() + at + std::string(label).size(), "%d", &value) == 1;
    };
    int left = 0, right = 0, top = 0, bottom = 0;
    FrameGeometry frame;
    if (extents.find('=') == std::string::npos ||
        std::sscanf(extents.c_str() + extents.find('=') + 1, "%d, %d, %d, %d", &left, &right, &top, &bottom) != 4 ||
        !number("Absolute upper-left X:", frame.x) || !number("Absolute upper-left Y:", frame.y) ||
        !number("Width:", frame.width) || !number("Height:", frame.height))
        return std::nullopt;
    frame.x -= left;
    frame.y -= top;
    frame.width += left + right;
    frame.height += top + bottom;
    return frame;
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

// Waits until the deck's tape has loaded, as the performer sees it: its
// waveform shows behind the position slider. A pixel of the slider's white
// area just above the trough, in the middle, then differs from one at the
// area's top edge, where no waveform reaches. For a tape not far from full
// scale (a half-scale tone reaches the pixel).
inline bool waitForWaveform(const PrivateDisplay& display, const std::string& window) {
    return waitFor([&] {
        std::istringstream pixels(commandOutput("import -window " + window +
                                                    " png:- | convert - -format '%[pixel:p{160,116}] "
                                                    "%[pixel:p{160,105}]' info:",
                                                display.env()));
        std::string nearTrough, topEdge;
        return static_cast<bool>(pixels >> nearTrough >> topEdge) && nearTrough != topEdge;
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
