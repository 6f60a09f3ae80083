// `cmake --install` puts the deck where a Linux desktop finds it: the
// executable, a menu entry that starts it (with a file, for the audio types it
// opens), its icon in every hicolor size, and its manual page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <fstream>

#include "child_process.h"
#include "tape_files.h"

namespace {

// Width and height from a PNG's header, or (0, 0) if the file is no PNG.
std::pair<std::uint32_t, std::uint32_t> pngSize(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    unsigned char header[24] = {};
    in.read(reinterpret_cast<char*>(header), sizeof header);
    if (!in || header[1] != 'P' || header[2] != 'N' || header[3] != 'G')
        return {0, 0};
    auto bigEndian = [&](int at) {
        return std::uint32_t{header[at]} << 24 | std::uint32_t{header[at + 1]} << 16 |
               std::uint32_t{header[at + 2]} << 8 | std::uint32_t{header[at + 3]};
    };
    return {bigEndian(16), bigEndian(20)};
}

}  // namespace

TEST(Install, PutsTheDeckItsMenuEntryAndItsIconsInPlace) {
    TempDir prefix;
    commandOutput("cmake --install " SPOOLWAVE_BIN_DIR " --prefix " + prefix.path("") + " >/dev/null 2>&1");

    struct stat deck {};
    ASSERT_EQ(stat(prefix.path("bin/spoolwave").c_str(), &deck), 0);
    EXPECT_TRUE(deck.st_mode & S_IXUSR);

    const std::string entry = fileText(prefix.path("share/applications/spoolwave.desktop"));
    for (const char* line : {"[Desktop Entry]\n", "\nType=Application\n", "\nName=Spool Wave\n",
                             "\nExec=spoolwave %f\n", "\nIcon=spoolwave\n", "\nTerminal=false\n"})
        EXPECT_NE(entry.find(line), std::string::npos) << line;
    // A file manager offers the deck for WAV, AIFF, FLAC, Ogg, Opus and MP3.
    const std::string types = entry.substr(entry.find("\nMimeType=") + 1);
    for (const char* type : {"audio/x-wav;", "audio/x-aiff;", "audio/flac;", "audio/x-vorbis+ogg;", "audio/x-opus+ogg;",
                             "audio/mpeg;"})
        EXPECT_NE(types.substr(0, types.find('\n')).find(type), std::string::npos) << type;
    EXPECT_EQ(commandOutput("desktop-file-validate " + prefix.path("share/applications/spoolwave.desktop") +
                            " 2>&1; echo status $?"),
              "status 0\n");

    for (std::uint32_t size : {16u, 22u, 24u, 32u, 48u, 64u, 128u, 256u}) {
        const std::string dir = std::to_string(size) + "x" + std::to_string(size);
        EXPECT_EQ(pngSize(prefix.path("share/icons/hicolor/" + dir + "/apps/spoolwave.png")), std::make_pair(size, size))
            << dir;
    }
}

TEST(Install, PutsAManualPageThatRendersWithoutWarnings) {
    TempDir prefix;
    commandOutput("cmake --install " SPOOLWAVE_BIN_DIR " --prefix " + prefix.path("") + " >/dev/null 2>&1");
    const std::string page = prefix.path("share/man/man1/spoolwave.1");
    ASSERT_NE(fileText(page), "");

    EXPECT_EQ(commandOutput("groff -t -ww -man -z " + page + " 2>&1; echo status $?"), "status 0\n");
    EXPECT_EQ(commandOutput("lexgrog " + page + " 2>&1"), page + ": \"spoolwave - one deck of a live-performance tape instrument\"\n");
    const std::string shown = commandOutput("MANWIDTH=80 man --warnings -l " + page + " 2>&1");
    for (const char* part : {"SYNOPSIS", "--position=X,Y", "KEYS", "EXIT STATUS", "XDG_RUNTIME_DIR"})
        EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
    EXPECT_EQ(shown.find("warning"), std::string::npos) << shown;
}
