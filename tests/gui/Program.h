#pragma once

// The program as a person starts it: its own process, in a directory of its
// own with the local pages beside it, found on the display by its caption.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Harness.h"
#include "Processes.h"

namespace nimbrel::testing {

inline const std::string Caption = "Nimbrel Ver. - " NIMBREL_TEST_VERSION;
inline const std::string MessageTitle = "Nimbrel";

// SateLilite, the fourth menu; its eighth item, "North America Infared
// Satellite", an image product.
inline const std::vector<const char*> NorthAmericaInfraredKeys = {
    "F10", "Right", "Right", "Right", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"};
inline const std::string NorthAmericaInfraredImage = "/satellite_images/national.jpg";

// One copy of the program with its own runtime and settings directories.
class Installation {
public:
    // Every endpoint pointed at the server, then `extraSettings`.
    explicit Installation(const LoopbackServer& server, const std::string& extraSettings = {});
    // Every endpoint pointed at `hostAndPort`.
    explicit Installation(const std::string& hostAndPort);
    // No settings file: the test puts whatever it likes at SettingsFile().
    Installation();

    // Starts a copy, optionally through a wrapper command such as `unshare`,
    // with `environment` ("NAME=value") added to the test's own.
    pid_t Launch(std::vector<std::string> wrapper = {}, const std::vector<std::string>& environment = {}) const;

    const std::filesystem::path& ProgramDirectory() const { return program_; }
    const std::filesystem::path& RuntimeDirectory() const { return runtime_; }
    std::filesystem::path SettingsFile() const;
    // The copy's $XDG_CONFIG_DIRS/nimbrel, empty unless a test puts an update
    // of the catalogue there: the copy runs on the built-in catalogue alone.
    std::filesystem::path UpdateDirectory() const;
    // What the copy keeps between its runs: $XDG_STATE_HOME/nimbrel/state.ini.
    std::filesystem::path StateFile() const;

private:
    ScratchDirectory scratch_;
    std::filesystem::path program_;
    std::filesystem::path runtime_;
};

// The exit status once the process has ended (128 + the signal when a signal
// ended it), or nothing when it is still running.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout);
// Not yet ended: an ended child stays a zombie until it is waited for.
bool IsRunning(pid_t pid);
// Waits for the one visible window named `name` (the main window unless
// told) and gives it; nothing when there is none or more than one, at once
// when the program has ended.
std::optional<x11::WindowId> WaitForWindow(pid_t pid, const std::string& name = Caption);
// The window as a person first meets it: mapped, holding the keyboard focus
// it was given at start, its first page asked for, the pointer out of the
// way. Nothing is clicked or focused for it. 0 when it never gets there.
x11::WindowId WaitUntilReadyForInput(pid_t pid, const LoopbackServer& server);

// A process as the kernel lists it in /proc/PID/stat.
// The engine's web process, as the kernel names it.
inline const std::string WebProcessName = "WebKitWebProces";
// Every process below `ancestor`, by its id; ended ones waiting to be collected too.
std::map<pid_t, ProcessStat> Descendants(pid_t ancestor);

// The one message box on screen, as a person must see it: on top, with the
// focus, alone. 0 when none comes within 30 seconds.
x11::WindowId WaitForMessageBox();
// Ends a copy that a test leaves running, as a logout does; it must close
// cleanly (or have ended cleanly by itself). One that does not end is killed.
void Stop(pid_t pid);

}  // namespace nimbrel::testing
