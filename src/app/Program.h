// SPDX-License-Identifier: MIT
#pragma once

#include "Handles.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallyvane {

// The whole run: the silent run, or the hand-over to the window module.
// Returns the exit status.
int RunProgram(int argc, char** argv);

// True for "/Q" in either letter case; only a to z are upper-cased.
bool IsWindowRun(std::string_view firstArgument);

// What decides the Qt platform a window would be shown on.
struct PlatformSettings {
    std::string Argument = {};       // "-platform name" among the arguments
    std::string Variable = {};       // QT_QPA_PLATFORM
    std::string SessionType = {};    // XDG_SESSION_TYPE
    std::string CurrentDesktop = {}; // XDG_CURRENT_DESKTOP
    std::string SessionDesktop = {}; // XDG_SESSION_DESKTOP
};

PlatformSettings ReadPlatformSettings(int argc, char** argv);

// The platforms to try, in order, in Qt's list syntax ("wayland;xcb").
std::vector<std::string> PlatformCandidates(const PlatformSettings& settings);

// How long the whole probe may take: a display that has not answered by then
// (a tunnel that died, a host that drops packets) counts as none.
inline constexpr std::chrono::milliseconds DisplayProbeLimit{1000};

// The first candidate whose display answers within the limit: the X
// connection set-up completed, or the Wayland registry round trip. Platforms
// that show no one anything (offscreen, minimal) never answer; others that
// bring their own screen (linuxfb, eglfs, vnc) are left to Qt. Empty when
// there is no display.
struct DisplayChoice {
    std::string Platform;
    // Kept open for the run: an X probe keeps its connection while it is.
    FileDescriptor Hold;
};
std::optional<DisplayChoice> ChooseDisplayPlatform(const std::vector<std::string>& candidates,
                                                   std::chrono::milliseconds limit);

// The same choice in two steps: the probes begin with the object, each in a
// child of its own, and Answer waits for them, up to `limit` after they
// began, so that the program can do other work while the display answers.
class DisplayProbe {
public:
    DisplayProbe(std::vector<std::string> candidates, std::chrono::milliseconds limit);
    DisplayProbe(const DisplayProbe&) = delete;
    DisplayProbe& operator=(const DisplayProbe&) = delete;
    ~DisplayProbe();

    // The choice; called once. Every child but the chosen one's has ended.
    std::optional<DisplayChoice> Answer();

    struct Probe;

private:
    std::vector<std::string> Candidates_;
    std::vector<Probe> Probes_;
    std::chrono::steady_clock::time_point Deadline_;
};

// The end of a window run's session arrives as SIGTERM (log-out, shutdown),
// SIGHUP (the terminal closed) or SIGINT (Ctrl-C). They are held back for the
// whole process before any thread exists, so every thread Qt starts holds
// them back too, and the window reads them from a descriptor in its event
// loop: no code of the program runs in a signal handler, and a second signal
// waits while the first one's write is made.
void HoldSessionEndSignals();

// A write past the file-size limit (RLIMIT_FSIZE) must fail with EFBIG, so
// that the run reports it and removes its temporary file; SIGXFSZ's default
// action would end the process without a word and leave the file behind.
// A process-wide setting, so the program makes it, before any write.
void IgnoreFileSizeSignal();

} // namespace tallyvane
