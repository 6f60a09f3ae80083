/*
 * Finds or makes the name under which directory holds the tape, trying one candidate after another
 * until one already links to it or is free. Paths are compared as text once made absolute, without
 * resolving links.
 */
#include "session_tape.h"

#include <filesystem>

namespace spoolwave {

namespace fs = std::filesystem;

std::string tapeInSession(const std::string& directory, const std::string& tape, std::string* error) {
    const fs::path home = fs::absolute(directory).lexically_normal();
    const fs::path file = fs::absolute(tape).lexically_normal();
    if (file.parent_path() == home)
        return file.string();
    std::error_code failed;
    fs::create_directories(home, failed);
    for (int number = 1; number < 1000; ++number) {
        // For a tape named tape.wav the names tried are tape.wav, tape-2.wav and so on up to
        // tape-999.wav.
        const std::string suffix = number == 1 ? "" : "-" + std::to_string(number);
        const fs::path link = home / (file.stem().string() + suffix + file.extension().string());
        // symlink_status does not follow the link, so a link whose target is missing still counts
        // as taken.
        const fs::file_status status = fs::symlink_status(link, failed);
        if (fs::is_symlink(status) && fs::read_symlink(link, failed) == file)
            return link.string();
        if (fs::exists(status) || fs::is_symlink(status))
            continue;
        failed.clear();
        fs::create_symlink(file, link, failed);
        if (failed) {
            *error = "cannot link " + file.string() + " into " + home.string() + ": " + failed.message();
            return "";
        }
        return link.string();
    }
    *error = "every name for " + file.filename().string() + " is taken in " + home.string();
    return "";
}

}  // namespace spoolwave
