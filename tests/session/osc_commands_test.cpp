// Reading OSC control's messages: each one the deck takes, and the reason for
// each one it refuses.
#include <gtest/gtest.h>

#include <limits>

#include "osc_commands.h"

using namespace spoolwave;

namespace {

// Leaving out args gives a message without arguments, which the state, save and refusal cases rely
// on.
OscMessage message(std::string path, std::vector<OscArg> args = {}) { return {std::move(path), std::move(args)}; }

}  // namespace

// Letters give their capital's code in either case, so "m" and "M" both become 'M'. Characters
// that share a key on many keyboards stay apart: '=' and '+' have separate codes, as do '`' and
// '~'.
TEST(OscCommands, KeysAreNamedAsTheyAreLabelled) {
    const struct {
        std::string name;
        int code;
    } cases[] = {{"space", ' '}, {"Space", ' '}, {"m", 'M'}, {"M", 'M'}, {"1", '1'}, {"0", '0'}, {"`", '`'},
                 {"~", '~'},     {"-", '-'},     {"=", '='}, {"+", '+'}, {"u", 'U'}, {"p", 'P'}};
    for (const auto& c : cases) {
        const RemoteParse parsed = parseRemoteCommand(message("/deck/key", {c.name}));
        ASSERT_TRUE(parsed.command) << c.name << ": " << parsed.error;
        // std::get throws if the command is of another kind, so this also checks that a key
        // message becomes a KeyPress.
        EXPECT_EQ(std::get<KeyPress>(*parsed.command).code, c.code) << c.name;
    }
}

TEST(OscCommands, SlidersTakeANumberInTheirRange) {
    using Slider = SliderMove::Slider;
    // Integers and floating-point numbers of both widths are accepted. Fractions are cut toward
    // zero: 55.9 gives 55, and -40.5 gives -40 where rounding down would give -41. Numbers out of
    // range are moved to the nearest end and not refused, so a level of 250 becomes 100 and a pan
    // of -400 becomes -100.
    const struct {
        OscMessage message;
        Slider slider;
        int value;
    } cases[] = {
        {message("/deck/level", {std::int32_t{40}}), Slider::Level, 40},
        {message("/deck/level", {55.9f}), Slider::Level, 55},
        {message("/deck/level", {250.0}), Slider::Level, 100},
        {message("/deck/level", {std::int64_t{-3}}), Slider::Level, 0},
        {message("/deck/pan", {-40.5f}), Slider::Pan, -40},
        {message("/deck/pan", {std::int32_t{-400}}), Slider::Pan, -100},
        {message("/deck/position", {std::int32_t{99}}), Slider::Position, 99},
    };
    for (const auto& c : cases) {
        const RemoteParse parsed = parseRemoteCommand(c.message);
        // The parse must have produced a command before it is dereferenced below; the error text
        // tells why if it did not.
        ASSERT_TRUE(parsed.command) << c.message.path << ": " << parsed.error;
        const SliderMove move = std::get<SliderMove>(*parsed.command);
        EXPECT_EQ(move.slider, c.slider) << c.message.path;
        EXPECT_EQ(move.value, c.value) << c.message.path;
    }
}

TEST(OscCommands, LoadStateAndSaveAreTaken) {
    const RemoteParse load = parseRemoteCommand(message("/deck/load", {"/set/drone.wav"}));
    ASSERT_TRUE(load.command) << load.error;
    EXPECT_EQ(std::get<LoadTape>(*load.command).path, "/set/drone.wav");
    EXPECT_TRUE(std::holds_alternative<StateQuery>(*parseRemoteCommand(message("/deck/state")).command));
    EXPECT_TRUE(std::holds_alternative<SaveRequest>(*parseRemoteCommand(message("/deck/save")).command));
}

TEST(OscCommands, WhatDoesNotFitIsRefusedWithItsReason) {
    // Several rows sit close to accepted input. 77 is the code of 'M', but keys are taken by name
    // only, and a literal " " is refused because that key is called "space". NaN and infinity are
    // refused even though finite numbers out of range are clamped. An argument holding no value
    // does not count as a number.
    const struct {
        OscMessage message;
        std::string named;
    } cases[] = {
        {message("/deck/key"), "key name"},
        {message("/deck/key", {"m", "m"}), "key name"},
        {message("/deck/key", {std::int32_t{77}}), "key name"},
        {message("/deck/key", {"enter"}), "'enter'"},
        {message("/deck/key", {""}), "''"},
        {message("/deck/key", {" "}), "' '"},
        {message("/deck/key", {"\xc3\xa9"}), "no key"},
        {message("/deck/level"), "one number"},
        {message("/deck/level", {"loud"}), "one number"},
        {message("/deck/level", {std::numeric_limits<float>::quiet_NaN()}), "one number"},
        {message("/deck/level", {std::numeric_limits<double>::infinity()}), "one number"},
        {message("/deck/level", {std::monostate{}}), "one number"},
        {message("/deck/pan", {1.0f, 2.0f}), "one number"},
        {message("/deck/load"), "path"},
        {message("/deck/load", {""}), "path"},
        {message("/deck/state", {std::int32_t{1}}), "takes nothing"},
        {message("/deck/save", {"now"}), "takes nothing"},
        {message("/deck/quit"), "no such message"},
        {message("/deck"), "no such message"},
        {message("/nsm/client/save"), "no such message"},
    };
    for (const auto& c : cases) {
        const RemoteParse parsed = parseRemoteCommand(c.message);
        EXPECT_FALSE(parsed.command) << c.message.path;
        // rfind with position 0 matches only at the very start, so each reason must open with the
        // message's own path, as in "/deck/level: ".
        EXPECT_EQ(parsed.error.rfind(c.message.path + ": ", 0), 0u) << parsed.error;
        EXPECT_NE(parsed.error.find(c.named), std::string::npos) << parsed.error;
    }
}
