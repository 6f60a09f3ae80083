/*
 * Turns a decoded message into one typed command, or into no command and a reason.
 * parseRemoteCommand picks a helper by the exact path; the helper checks the number and type of
 * the arguments before it builds the command. Refusals go through refused, which puts the
 * message's path before the reason. No state is kept and nothing is carried out here: acting on
 * the command is left to the caller.
 */
#include "osc_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace spoolwave {
namespace {

RemoteParse refused(const OscMessage& message, const std::string& why) {
    return {std::nullopt, message.path + ": " + why};
}

RemoteParse keyPress(const OscMessage& message) {
    const std::string* name = message.args.size() == 1 ? oscText(message.args[0]) : nullptr;
    if (name == nullptr)
        return refused(message, "takes one key name");
    // Only this copy is lowered, so "Space" and "SPACE" work too, while a refusal quotes the name
    // as it was sent.
    std::string lower = *name;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "space")
        return {KeyPress{' '}, ""};
    const unsigned char key = name->size() == 1 ? static_cast<unsigned char>((*name)[0]) : 0;
    // Lets through '!' to '~'. An empty or longer name has left key at 0 and is refused here, as
    // is a literal " ", which must be sent as "space".
    if (key <= ' ' || key > '~')
        return refused(message, "no key is named '" + *name + "'");
    return {KeyPress{std::toupper(key)}, ""};
}

RemoteParse sliderMove(const OscMessage& message, SliderMove::Slider slider, int lowest, int highest) {
    const std::optional<double> value = message.args.size() == 1 ? oscNumber(message.args[0]) : std::nullopt;
    if (!value)
        return refused(message, "takes one number, " + std::to_string(lowest) + " to " + std::to_string(highest));
    // oscNumber has already dropped NaN and infinities, so the clamp gets an ordinary number. For
    // pan, -130.5 becomes -100, and -12.7 becomes -12 because trunc cuts towards zero.
    const double held = std::clamp(*value, static_cast<double>(lowest), static_cast<double>(highest));
    return {SliderMove{slider, static_cast<int>(std::trunc(held))}, ""};
}

RemoteParse loadTape(const OscMessage& message) {
    const std::string* path = message.args.size() == 1 ? oscText(message.args[0]) : nullptr;
    if (path == nullptr || path->empty())
        return refused(message, "takes the tape's path");
    return {LoadTape{*path}, ""};
}

RemoteParse plain(const OscMessage& message, RemoteCommand command) {
    if (!message.args.empty())
        return refused(message, "takes nothing");
    return {std::move(command), ""};
}

}  // namespace

RemoteParse parseRemoteCommand(const OscMessage& message) {
    using Slider = SliderMove::Slider;
    const std::string& path = message.path;
    if (path == "/deck/key")
        return keyPress(message);
    if (path == "/deck/level")
        return sliderMove(message, Slider::Level, 0, 100);
    if (path == "/deck/pan")
        return sliderMove(message, Slider::Pan, -100, 100);
    if (path == "/deck/position")
        return sliderMove(message, Slider::Position, 0, 100);
    if (path == "/deck/load")
        return loadTape(message);
    if (path == "/deck/state")
        return plain(message, StateQuery{});
    if (path == "/deck/save")
        return plain(message, SaveRequest{});
    return refused(message, "no such message");
}

}  // namespace spoolwave
