/*
 * Starts helper programs for tests, watches them and ends them. A ChildProcess is forked in its
 * constructor, and the checks for its end go through reap, which collects the exit status once and
 * remembers it. PrivateDisplay holds one such child for Xvfb and, if asked, another for openbox.
 * It learns the display number through a pipe and hands it on as DISPLAY, then polls with
 * commandOutput until the window manager answers.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "wait.h"

extern char** environ;

using namespace std::chrono_literals;

std::vector<std::string> environmentWith(const EnvChanges& changes) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text = *entry;
        // Every changed name is dropped here, whether it is to be replaced or removed, and the
        // loop below adds back those with a value. No variable therefore appears twice.
        if (changes.count(text.substr(0, text.find('='))) == 0)
            result.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (value)
            result.push_back(name + "=" + *value);
    return result;
}

namespace {

// The pointers lead into the strings' own buffers, so the vector passed in must outlive the result
// and stay unchanged. exec needs the null pointer at the end.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings)
        result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvChanges& env,
                           const std::string& stderrPath) {
    // All memory is allocated before the fork. In a process with several threads, a child that
    // allocated could wait for ever on a heap lock another thread held at that moment.
    std::vector<std::string> args = argv;
    std::vector<std::string> envStrings = environmentWith(env);
    std::vector<char*> argp = pointers(args);
    std::vector<char*> envp = pointers(envStrings);
    const pid_t parent = getpid();
    pid_ = fork();
    // The parent leaves here, and so does a failed fork: pid_ is then -1, which the other methods
    // treat as a process that is not running.
    if (pid_ != 0)
        return;
    // The child ends with the test, even when the test crashes.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the parent died before prctl took effect, no death signal would come. A changed parent
    // PID reveals that case.
    if (getppid() != parent)
        _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int out = open("/dev/null", O_WRONLY);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0)
        _exit(127);
    dup2(in, STDIN_FILENO);
    dup2(out, STDOUT_FILENO);
    dup2(err, STDERR_FILENO);
    // Returns only on failure, and the child then exits with 127, as a shell does for an unknown
    // command. The PATH searched is this process's own, not one set through env.
    execvpe(argp[0], argp.data(), envp.data());
    _exit(127);
}

ChildProcess::~ChildProcess() { stop(); }

bool ChildProcess::reap(bool block) {
    // Once the process has been collected its PID may be given to another, so waitpid is not
    // called again and status_ keeps the first result.
    if (pid_ <= 0 || ended_)
        return true;
    if (waitpid(pid_, &status_, block ? 0 : WNOHANG) == pid_)
        ended_ = true;
    return ended_;
}

bool ChildProcess::running() { return pid_ > 0 && !reap(false); }

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds timeout) {
    if (pid_ <= 0 || !waitFor([&] { return reap(false); }, timeout))
        return std::nullopt;
    if (!WIFEXITED(status_))
        return std::nullopt;
    return WEXITSTATUS(status_);
}

void ChildProcess::stop(std::chrono::milliseconds grace) {
    // An ended but uncollected child keeps its PID. Signalling only while reap has not collected
    // it means the signal cannot reach a stranger.
    if (!running())
        return;
    kill(pid_, SIGTERM);
    if (!waitFor([&] { return reap(false); }, grace)) {
        kill(pid_, SIGKILL);
        // SIGKILL cannot be ignored, so this waits without a deadline and leaves no zombie.
        reap(true);
    }
}

std::string commandOutput(const std::string& command, const EnvChanges& env) {
    std::string line;
    // Puts assignments before the command, for example DISPLAY=':5' xprop, so the shell sets them
    // for that command alone.
    for (const auto& [name, value] : env)
        line += value ? name + "='" + *value + "' " : "";
    FILE* pipe = popen((line + command).c_str(), "r");
    if (pipe == nullptr)
        return "";
    std::string output;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
        output.append(buffer, n);
    pclose(pipe);
    return output;
}

PrivateDisplay::PrivateDisplay(bool withWindowManager) {
    // Xvfb writes the display number it chose to the descriptor given with
    // -displayfd. Without -noreset it resets whenever its last client leaves,
    // and a client connecting just then is refused. No GLX: the deck draws
    // without GL, and a display that offers it makes the server and every GTK
    // client load the software GL driver, most of a short test's start-up.
    int fds[2];
    if (pipe(fds) != 0)
        return;
    xvfb_.emplace(std::vector<std::string>{"Xvfb", "-displayfd", std::to_string(fds[1]), "-nolisten", "tcp",
                                           "-noreset", "-extension", "GLX", "-screen", "0", "1280x800x24"},
                  EnvChanges{}, "/dev/null");
    // With this copy of the write end still open, the read below would never see end of file if
    // Xvfb died early.
    close(fds[1]);
    std::string number;
    pollfd readable{fds[0], POLLIN, 0};
    // Reads up to the newline, waiting at most ten seconds for each byte: "5" and a newline give
    // the name ":5". With no digits at all the display stays not ready.
    while (poll(&readable, 1, 10000) == 1) {
        char c;
        if (read(fds[0], &c, 1) != 1 || c == '\n')
            break;
        number += c;
    }
    close(fds[0]);
    if (number.empty())
        return;
    name_ = ":" + number;
    if (withWindowManager) {
        windowManager_.emplace(std::vector<std::string>{"openbox"}, env(), "/dev/null");
        // openbox announces itself on the root window once it manages the screen.
        ready_ = waitFor([&] {
            return commandOutput("xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null", env()).find("window id") !=
                   std::string::npos;
        }, 20s, [] { std::this_thread::sleep_for(50ms); });
    } else {
        ready_ = true;
    }
}

PrivateDisplay::~PrivateDisplay() {
    // The window manager is a client of the display, so it is stopped before the server goes away.
    windowManager_.reset();
    xvfb_.reset();
}

// A missing file and an empty one both give "", so callers cannot tell them apart by the result.
std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
