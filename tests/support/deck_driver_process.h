// A real deck process run through the test driver: commands go to its stdin,
// its printed lines are collected by a reader thread and waited for with a deadline.
// Its stderr is this process's, or a file.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"

struct DeckDriverOptions {
    EnvChanges env{};                 // changes to this process's environment
    std::string stderrPath{};         // empty: the deck writes to this process's stderr
    std::vector<std::string> args{};  // the driver's arguments (e.g. --audio=jack)
    std::string driver{};             // another build's driver to run instead of this one's
    std::vector<std::string> wrapper{};  // a command that runs the driver (e.g. in a network namespace)
};

class DeckDriverProcess {
public:
    explicit DeckDriverProcess(const DeckDriverOptions& options = {}) {
        int toChild[2];
        int fromChild[2];
        if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], 1);
        if (!options.stderrPath.empty())
            posix_spawn_file_actions_addopen(&actions, 2, options.stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                             0644);
        const std::string path =
            options.driver.empty() ? std::string(SPOOLWAVE_BIN_DIR) + "/tests/deck_driver" : options.driver;
        std::vector<char*> argv;
        for (const std::string& word : options.wrapper)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const std::string& arg : options.args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        std::vector<std::string> environment = environmentWith(options.env);
        std::vector<char*> envp;
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        if (posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(toChild[0]);
        close(fromChild[1]);
        m_in = toChild[1];
        m_reader = std::thread([this, fd = fromChild[0]] { readLines(fd); });
    }

    ~DeckDriverProcess() {
        if (m_in >= 0)
            close(m_in);  // end of input closes the deck
        if (m_pid > 0 && !waitForExit(std::chrono::seconds(10))) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_reader.joinable())
            m_reader.join();
    }

    DeckDriverProcess(const DeckDriverProcess&) = delete;
    DeckDriverProcess& operator=(const DeckDriverProcess&) = delete;

    pid_t pid() const { return m_pid; }
    bool ready(std::chrono::milliseconds timeout = std::chrono::seconds(20)) { return waitForLine("ready", timeout); }

    // Sends a command and waits for the driver to report it done.
    bool command(const std::string& line, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const std::size_t from = lineCount();
        send(line);
        const std::string word = line.substr(0, line.find(' '));
        return waitForLine("ok " + word, timeout, from);
    }

    void send(const std::string& line) {
        const std::string text = line + "\n";
        if (write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            perror("deck driver stdin");
    }

    // The deck's state as key=value pairs; empty if it did not answer in time.
    std::map<std::string, std::string> state(std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        const std::size_t from = lineCount();
        send("state");
        std::string found;
        if (!waitFor([&] { return findLineLocked("state ", from, &found); }, timeout))
            return {};
        std::map<std::string, std::string> values;
        std::istringstream words(found.substr(6));
        std::string word;
        while (words >> word) {
            const auto eq = word.find('=');
            if (eq != std::string::npos)
                values[word.substr(0, eq)] = word.substr(eq + 1);
        }
        return values;
    }

    // Waits for a printed line starting with prefix, at or after line index from.
    bool waitForLine(const std::string& prefix, std::chrono::milliseconds timeout, std::size_t from = 0) {
        return waitFor([&] { return findLineLocked(prefix, from, nullptr); }, timeout);
    }

    bool hasLine(const std::string& prefix, std::size_t from = 0) {
        std::lock_guard<std::mutex> lock(m_mutex);
        return findLineLocked(prefix, from, nullptr);
    }

    // Every printed line starting with prefix, in order.
    std::vector<std::string> linesStartingWith(const std::string& prefix) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::vector<std::string> found;
        for (const std::string& line : m_lines)
            if (line.rfind(prefix, 0) == 0)
                found.push_back(line);
        return found;
    }

    // The frames of the server's clock a master deck named its loop starts on
    // (its "word-out" lines), in the order it told them.
    std::vector<std::uint32_t> wordFrames() {
        std::vector<std::uint32_t> frames;
        for (const std::string& line : linesStartingWith("word-out ")) {
            long long at = 0, pass = 0;
            unsigned long frame = 0;
            if (std::sscanf(line.c_str(), "word-out %lld %lld %lu", &at, &pass, &frame) == 3)
                frames.push_back(static_cast<std::uint32_t>(frame));
        }
        return frames;
    }

    std::size_t lineCount() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines.size();
    }

    bool waitForExit(std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            if (waitpid(m_pid, &m_status, WNOHANG) == m_pid) {
                m_pid = -1;
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // How the process ended, as waitpid reports it (after waitForExit).
    int exitStatus() const { return m_status; }

    void killHard() {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

private:
    // done runs with the lines locked.
    template <typename Done>
    bool waitFor(Done done, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, timeout, done);
    }

    bool findLineLocked(const std::string& prefix, std::size_t from, std::string* found) const {
        for (std::size_t i = from; i < m_lines.size(); ++i) {
            if (m_lines[i].rfind(prefix, 0) == 0) {
                if (found != nullptr)
                    *found = m_lines[i];
                return true;
            }
        }
        return false;
    }

    void readLines(int fd) {
        std::string partial;
        char buffer[4096];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof(buffer))) > 0) {
            partial.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = partial.find('\n')) != std::string::npos) {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_lines.push_back(partial.substr(0, end));
                }
                m_changed.notify_all();
                partial.erase(0, end + 1);
            }
        }
        close(fd);
    }

    pid_t m_pid = -1;
    int m_status = 0;
    int m_in = -1;
    std::thread m_reader;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
};
