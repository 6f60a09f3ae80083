/*
 * Turns a deck's state into JSON text and back, and moves that text to and from disk. stateText
 * and parseState work on text alone; readStateFile and writeStateFile put the file handling round
 * them. Fields checks single fields for parseState and holds on to the first misfit, so that a run
 * of fields can be read and the error asked for once at the end. Neither file function converts
 * the tape's path: calling tapeAsSaved before a write and tapeAsLoaded after a read is left to the
 * caller.
 */
#include "deck_state_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <utility>

namespace spoolwave {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

constexpr int kFormat = 1;
// A deck's state takes a few hundred bytes.
constexpr std::uintmax_t kLargestStateFile = 1 << 20;

// Pairs a word of the file with its value. The same table serves wordOf for writing and
// Fields::choice for reading, so the two directions cannot drift apart.
template <typename T>
struct Choice {
    const char* word;
    T value;
};

constexpr Choice<SavedDeck::Role> kRoles[] = {
    {"none", SavedDeck::Role::None}, {"master", SavedDeck::Role::Master}, {"sync", SavedDeck::Role::Sync}};
constexpr Choice<bool> kModes[] = {{"loop", false}, {"once", true}};
// parseState tests against this list and the next, but spells their entries out again in its error
// texts, so a change here needs one there too.
constexpr const char* kAudio[] = {"auto", "jack", "pulse"};
constexpr int kEnvelopeSpeeds[] = {1000, 500, 100, 10};

template <typename T, std::size_t N>
const char* wordOf(const Choice<T> (&choices)[N], T value) {
    for (const auto& choice : choices)
        if (choice.value == value)
            return choice.word;
    // A value that is not in the table is written as the table's first word.
    return choices[0].word;
}

// Reads the fields of one JSON object, each checked for its kind; the first
// field that does not fit is the error.
class Fields {
public:
    // Only a reference is kept, so the JSON object must outlive the Fields made on it.
    explicit Fields(const ordered_json& object) : object_(object) {}
    const std::string& error() const { return error_; }

    void text(const char* name, std::string& out) {
        if (const ordered_json* value = find(name, value_t::string, "text"))
            out = value->get<std::string>();
    }
    void flag(const char* name, bool& out) {
        if (const ordered_json* value = find(name, value_t::boolean, "true or false"))
            out = value->get<bool>();
    }
    template <typename Number>
    void number(const char* name, Number& out) {
        const ordered_json* value = object_.contains(name) ? &object_.at(name) : nullptr;
        if (value == nullptr || !error_.empty())
            return;
        // Whole numbers and fractions are different types to the JSON library, so find's test for
        // one exact type would not do here.
        if (!value->is_number() || !std::isfinite(value->get<double>()))
            return fail(name, "a number");
        if constexpr (std::is_integral_v<Number>) {
            // The value is cast to Number and compared with itself to catch what does not fit:
            // 3000000000 becomes -1294967296 as a 32-bit int, differs and is refused. A number
            // written as 500.0 is refused as well, because the library reads it as a fraction.
            if (!value->is_number_integer() || value->get<long long>() != static_cast<Number>(value->get<long long>()))
                return fail(name, "a whole number");
        }
        out = value->get<Number>();
    }
    template <typename T, std::size_t N>
    void choice(const char* name, const Choice<T> (&choices)[N], T& out) {
        std::string word;
        text(name, word);
        // The word is still empty when the field is absent, and out then keeps its default. A
        // field of the wrong kind has already set the error in text.
        if (word.empty() || !error_.empty())
            return;
        for (const auto& c : choices)
            if (word == c.word) {
                out = c.value;
                return;
            }
        fail(name, "one of its words");
    }
    void fail(const char* name, const char* kind) {
        // A later misfit does not replace the first one.
        if (error_.empty())
            error_ = std::string("\"") + name + "\" is not " + kind;
    }

private:
    using value_t = ordered_json::value_t;
    // Null means either an absent field, which is no error, or one of the wrong kind, which sets
    // the error. Once an error is set, nothing more is looked up.
    const ordered_json* find(const char* name, value_t type, const char* kind) {
        if (!error_.empty() || !object_.contains(name))
            return nullptr;
        const ordered_json& value = object_.at(name);
        if (value.type() != type) {
            fail(name, kind);
            return nullptr;
        }
        return &value;
    }

    const ordered_json& object_;
    std::string error_;
};

// Reads errno, so it has to come straight after the call that failed, before another call can
// change it.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// Writes all of text to fd, through short writes.
bool writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return false;
        // After a short write the loop goes on with the rest: if 200 of 300 bytes were taken, the
        // next write starts at byte 200 and asks for 100.
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

std::string stateText(const SavedDeck& state, const LiveDeck* live) {
    ordered_json j;
    j["format"] = kFormat;
    j["tape"] = state.tape;
    j["mode"] = wordOf(kModes, state.once);
    j["level"] = state.level;
    j["muted"] = state.muted;
    j["pan"] = state.pan;
    j["position_seconds"] = state.positionSeconds;
    j["envelope_ms"] = state.envelopeMs;
    j["fade_out_limit"] = state.fadeOutLimit;
    j["fade_in_limit"] = state.fadeInLimit;
    j["random_play"] = state.randomPlay;
    j["role"] = wordOf(kRoles, state.role);
    // A state without a window corner is written as null, which parseState treats like an absent
    // field.
    j["window"] = state.window ? ordered_json{{"x", state.window->x}, {"y", state.window->y}} : ordered_json();
    j["audio"] = state.audio;
    j["network_sync"] = state.networkSync;
    j["network_lead"] = state.networkLead;
    j["start_stop_sync"] = state.startStopSync;
    // These two describe the moment and are not read back by parseState. writeStateFile passes no
    // live deck, so they stay out of the file.
    if (live != nullptr) {
        j["transport"] = live->transport;
        j["armed"] = live->armed;
    }
    return j.dump(2) + "\n";
}

StateParse parseState(const std::string& text) {
    // The false switches the parser's exceptions off: broken text comes back as a discarded value,
    // tested next.
    const ordered_json j = ordered_json::parse(text, nullptr, false);
    if (j.is_discarded())
        return {std::nullopt, "it is not JSON"};
    if (!j.is_object())
        return {std::nullopt, "it holds no JSON object"};
    SavedDeck state;
    Fields fields(j);
    int format = kFormat;
    fields.number("format", format);
    // The format is judged before the other fields, so that a file in another format is refused
    // for that and not for some field it writes differently. A file that names no format is read
    // as the current one.
    if (fields.error().empty() && format != kFormat)
        return {std::nullopt, "it is written in format " + std::to_string(format) + ", this deck reads format " +
                                  std::to_string(kFormat)};
    fields.text("tape", state.tape);
    fields.choice("mode", kModes, state.once);
    fields.number("level", state.level);
    fields.flag("muted", state.muted);
    fields.number("pan", state.pan);
    fields.number("position_seconds", state.positionSeconds);
    fields.number("envelope_ms", state.envelopeMs);
    fields.number("fade_out_limit", state.fadeOutLimit);
    fields.number("fade_in_limit", state.fadeInLimit);
    fields.flag("random_play", state.randomPlay);
    fields.choice("role", kRoles, state.role);
    fields.text("audio", state.audio);
    fields.flag("network_sync", state.networkSync);
    fields.flag("network_lead", state.networkLead);
    fields.flag("start_stop_sync", state.startStopSync);
    if (!fields.error().empty())
        return {std::nullopt, fields.error()};

    if (state.positionSeconds < 0)
        return {std::nullopt, "\"position_seconds\" is before the tape's start"};
    if (std::find(std::begin(kEnvelopeSpeeds), std::end(kEnvelopeSpeeds), state.envelopeMs) ==
        std::end(kEnvelopeSpeeds))
        return {std::nullopt, "\"envelope_ms\" is not 1000, 500, 100 or 10"};
    if (std::find(std::begin(kAudio), std::end(kAudio), state.audio) == std::end(kAudio))
        return {std::nullopt, "\"audio\" is not auto, jack or pulse"};

    if (j.contains("window") && !j.at("window").is_null()) {
        if (!j.at("window").is_object())
            return {std::nullopt, "\"window\" is not an x and a y"};
        SavedDeck::Corner corner;
        // The corner has its own Fields, so its error can be told apart by the prefix below. An
        // absent x or y stays 0.
        Fields window(j.at("window"));
        window.number("x", corner.x);
        window.number("y", corner.y);
        if (!window.error().empty())
            return {std::nullopt, "in \"window\", " + window.error()};
        state.window = corner;
    }
    return {state, ""};
}

StateFileRead readStateFile(const std::string& path) {
    StateFileRead read;
    // Damaged is the starting point, so the refusals further down need only give their reason.
    read.status = StateFileRead::Status::Damaged;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        read.status = StateFileRead::Status::Missing;
        read.reason = "there is no such file";
        return read;
    }
    // Nothing that could block or run on for ever (a pipe, a device) is read.
    if (!fs::is_regular_file(status)) {
        read.reason = "it is not a plain file";
        return read;
    }
    // The size is tested before the text is taken into memory. If it cannot be found out,
    // file_size returns the largest possible value, and the file is refused here too.
    if (fs::file_size(path, error) > kLargestStateFile) {
        read.reason = "it is far larger than any deck's state";
        return read;
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file passes this test, since reading nothing marks only the text stream as failed;
    // parseState then refuses it as not being JSON.
    if (!in || in.bad()) {
        read.reason = "it cannot be read";
        return read;
    }
    StateParse parsed = parseState(text.str());
    if (!parsed.state) {
        read.reason = parsed.error;
        return read;
    }
    read.status = StateFileRead::Status::Read;
    read.state = std::move(*parsed.state);
    return read;
}

std::string writeStateFile(const std::string& path, const SavedDeck& state) {
    const fs::path target(path);
    const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // The temporary file lies in the target's own directory because a rename works only within one
    // file system. For set/deck.json the pattern is set/.deck.json.XXXXXX, and mkstemp writes the
    // name it chose over the X's in this string.
    std::string temporary = (directory / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
        return systemError("cannot write in " + directory.string());
    // The file keeps the mode it had; a new one gets the usual mode.
    struct stat old {};
    // mkstemp creates the file for its owner alone, so the mode has to be set. The mask drops the
    // bits for the file's type: 0100640 becomes 0640.
    fchmod(fd, ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644);

    std::string failure;
    if (!writeAll(fd, stateText(state)))
        failure = systemError("cannot write " + temporary);
    else if (fdatasync(fd) != 0)
        failure = systemError("cannot flush " + temporary);
    if (close(fd) != 0 && failure.empty())
        failure = systemError("cannot close " + temporary);
    // The rename comes only after the data was flushed and the file closed without error;
    // otherwise a crash could leave the target's name on incomplete contents.
    if (failure.empty() && std::rename(temporary.c_str(), path.c_str()) != 0)
        failure = systemError("cannot replace " + path);
    if (!failure.empty()) {
        unlink(temporary.c_str());
        return failure;
    }
    // The rename itself reaches the disk with its directory.
    if (const int dir = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return "";
}

std::string tapeAsSaved(const std::string& statePath, const std::string& tape) {
    if (tape.empty())
        return tape;
    const fs::path directory = fs::absolute(statePath).lexically_normal().parent_path();
    const fs::path relative = fs::absolute(tape).lexically_normal().lexically_relative(directory);
    // For a state file in /sets/a, the tape /sets/a/tapes/x.wav becomes tapes/x.wav, while
    // /music/x.wav would become ../../music/x.wav and is returned as it came. The first path
    // element is compared as a whole, so a folder whose name merely begins with two dots still
    // counts as inside.
    if (relative.empty() || *relative.begin() == "..")
        return tape;
    return relative.string();
}

std::string tapeAsLoaded(const std::string& statePath, const std::string& tape) {
    if (tape.empty() || fs::path(tape).is_absolute())
        return tape;
    return (fs::absolute(statePath).parent_path() / tape).lexically_normal().string();
}

}  // namespace spoolwave
