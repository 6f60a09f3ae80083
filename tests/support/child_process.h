// Real processes for tests: a child with its own environment and its stderr in
// a file, and a private X display with or without a window manager. Whatever
// a test starts here is stopped by PID when its owner goes, and ends with the
// test process if that dies first.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Environment changes for a child: a value sets the variable, none removes it.
using EnvChanges = std::map<std::string, std::optional<std::string>>;

// This process's environment with changes applied, as NAME=value strings.
std::vector<std::string> environmentWith(const EnvChanges& changes);

class ChildProcess {
public:
    // Starts argv[0] (searched in PATH) with stdout discarded and stderr written to stderrPath.
    ChildProcess(const std::vector<std::string>& argv, const EnvChanges& env, const std::string& stderrPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool running();
    // The exit status once the process has ended normally within the timeout;
    // none if it is still running, or was ended by a signal.
    std::optional<int> waitForExit(std::chrono::milliseconds timeout);
    // SIGTERM, then SIGKILL if it does not end within `grace`.
    void stop(std::chrono::milliseconds grace = std::chrono::seconds(1));

private:
    bool reap(bool block);
    pid_t pid_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// Runs a command line through the shell with the given environment; returns its stdout.
std::string commandOutput(const std::string& command, const EnvChanges& env = {});

// A private Xvfb on a display number it picks itself, and openbox on it if asked.
class PrivateDisplay {
public:
    explicit PrivateDisplay(bool withWindowManager);
    ~PrivateDisplay();
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool ready() const { return ready_; }
    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }
    EnvChanges env() const { return {{"DISPLAY", name_}}; }

private:
    std::optional<ChildProcess> xvfb_;
    std::optional<ChildProcess> windowManager_;
    std::string name_;
    bool ready_ = false;
};

// Reads a whole file ("" if it cannot).
std::string fileText(const std::string& path);
