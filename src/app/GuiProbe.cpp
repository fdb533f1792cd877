// SPDX-License-Identifier: MIT
#include "Program.h"

#include "Handles.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace tallyvane {

namespace {

enum class PlatformKind { X, Wayland, Invisible, Other };

PlatformKind KindOf(std::string_view entry) {
    // An entry may carry arguments after a colon: "xcb:foo", "linuxfb:fb=/dev/fb1".
    const std::string_view name = entry.substr(0, entry.find(':'));
    if (name == "xcb")
        return PlatformKind::X;
    if (name.starts_with("wayland"))
        return PlatformKind::Wayland;
    if (name == "offscreen" || name == "minimal" || name == "minimalegl")
        return PlatformKind::Invisible;
    return PlatformKind::Other;
}

// The child's half of a probe: the X connection set-up or the Wayland
// registry round trip, through the very libraries Qt's platforms use, so that
// DISPLAY, WAYLAND_DISPLAY and the X authority are read as Qt reads them.
// They cannot be given a time limit, so they run in a child the parent can
// give up on.
bool DisplayAnswersHere(PlatformKind kind) {
    if (kind == PlatformKind::X) {
        void* xcb = ::dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
        if (xcb == nullptr)
            return false;
        using Connect = void* (*)(const char*, int*);
        using HasError = int (*)(void*);
        auto connect = reinterpret_cast<Connect>(::dlsym(xcb, "xcb_connect"));
        auto hasError = reinterpret_cast<HasError>(::dlsym(xcb, "xcb_connection_has_error"));
        if (connect == nullptr || hasError == nullptr)
            return false;
        // Returns once the server has answered the set-up, or has failed it.
        void* connection = connect(nullptr, nullptr);
        return connection != nullptr && hasError(connection) == 0;
    }
    void* wayland = ::dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (wayland == nullptr)
        return false;
    using Connect = void* (*)(const char*);
    using Marshal = void* (*)(void*, unsigned, const void*, ...);
    using Roundtrip = int (*)(void*);
    auto connect = reinterpret_cast<Connect>(::dlsym(wayland, "wl_display_connect"));
    auto marshal =
        reinterpret_cast<Marshal>(::dlsym(wayland, "wl_proxy_marshal_constructor"));
    const void* registryInterface = ::dlsym(wayland, "wl_registry_interface");
    auto roundtrip = reinterpret_cast<Roundtrip>(::dlsym(wayland, "wl_display_roundtrip"));
    if (connect == nullptr || marshal == nullptr || registryInterface == nullptr ||
        roundtrip == nullptr)
        return false;
    void* display = connect(nullptr);
    if (display == nullptr)
        return false;
    // wl_display.get_registry (request 1), then a round trip that sees the
    // compositor's globals arrive.
    constexpr unsigned GetRegistry = 1;
    if (marshal(display, GetRegistry, registryInterface, nullptr) == nullptr)
        return false;
    return roundtrip(display) >= 0;
}

// A probe's child: given up, it is killed and waited for. Not ended by its
// answer: a sibling may hold its hold pipe open.
struct ProbeChildTraits {
    using Handle = pid_t;
    static constexpr pid_t None() noexcept { return -1; }
    static bool Close(pid_t child) noexcept {
        ::kill(child, SIGKILL);
        while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
        }
        return true;
    }
};
using ProbeChild = UniqueHandle<ProbeChildTraits>;

} // namespace

// One probe under way: the child, the pipe it answers on, and the pipe whose
// end keeps an answering child, and its connection, alive.
struct DisplayProbe::Probe {
    ProbeChild Child;
    FileDescriptor Answer;
    FileDescriptor Hold;
    enum { Pending, Yes, No } State = Pending;
};

namespace {

using Probe = DisplayProbe::Probe;

void StartProbe(Probe& probe, PlatformKind kind) {
    int ends[2];
    int holdEnds[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        probe.State = Probe::No;
        return;
    }
    FileDescriptor readEnd(ends[0]);
    FileDescriptor writeEnd(ends[1]);
    if (::pipe2(holdEnds, O_CLOEXEC) != 0) {
        probe.State = Probe::No;
        return;
    }
    FileDescriptor holdRead(holdEnds[0]);
    FileDescriptor holdWrite(holdEnds[1]);
    const pid_t child = ::fork();
    if (child < 0) {
        probe.State = Probe::No;
        return;
    }
    if (child == 0) {
        // What the display libraries say on failure is not this program's to show.
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0)
            ::dup2(null, STDERR_FILENO);
        const bool answers = DisplayAnswersHere(kind);
        const char answer = answers ? 'y' : 'n';
        static_cast<void>(::write(writeEnd.Get(), &answer, 1));
        // An X server with no client left resets, and refuses connections
        // meanwhile: the probe's connection stays until the program ends (or
        // gives it up), so Qt's connection never finds the server resetting.
        holdWrite.Reset();
        char none = 0;
        if (answers && kind == PlatformKind::X)
            while (::read(holdRead.Get(), &none, 1) < 0 && errno == EINTR) {
            }
        ::_exit(0);
    }
    probe.Child.Reset(child);
    probe.Answer = std::move(readEnd);
    probe.Hold = std::move(holdWrite);
}

void ReadAnswer(Probe& probe) {
    char answer = 'n';
    const ssize_t got = ::read(probe.Answer.Get(), &answer, 1);
    probe.State = got == 1 && answer == 'y' ? Probe::Yes : Probe::No;
    probe.Answer.Reset();
}

// The index of the first entry in the list whose answer is known to be yes
// while every entry before it said no; -1 when all said no; -2 while that is
// not yet known.
int FirstAnswering(const std::vector<Probe>& probes) {
    for (std::size_t i = 0; i < probes.size(); ++i) {
        if (probes[i].State == Probe::Pending)
            return -2;
        if (probes[i].State == Probe::Yes)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

std::vector<std::string> PlatformCandidates(const PlatformSettings& settings) {
    std::string list;
    if (!settings.Argument.empty()) {
        list = settings.Argument;
    } else if (!settings.Variable.empty()) {
        list = settings.Variable;
    } else {
        // Qt's own choice: XDG_SESSION_TYPE, where Qt follows it, before its
        // default xcb. The other one comes last, so that a compositor without
        // X, or X without the session type set, is still found.
        const bool gnome = settings.CurrentDesktop.find("GNOME") != std::string::npos ||
                           settings.CurrentDesktop.find("gnome") != std::string::npos ||
                           settings.SessionDesktop.find("GNOME") != std::string::npos ||
                           settings.SessionDesktop.find("gnome") != std::string::npos;
        list = settings.SessionType == "wayland" && !gnome ? "wayland;xcb" : "xcb;wayland";
    }
    std::vector<std::string> candidates;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(';', start), list.size());
        if (end > start)
            candidates.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    return candidates;
}

PlatformSettings ReadPlatformSettings(int argc, char** argv) {
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    PlatformSettings settings;
    settings.Variable = variable("QT_QPA_PLATFORM");
    settings.SessionType = variable("XDG_SESSION_TYPE");
    settings.CurrentDesktop = variable("XDG_CURRENT_DESKTOP");
    settings.SessionDesktop = variable("XDG_SESSION_DESKTOP");
    // Qt takes "-platform name" (or "--platform") from the arguments over the variable.
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "-platform" || argument == "--platform")
            settings.Argument = argv[i + 1];
    }
    return settings;
}

DisplayProbe::DisplayProbe(std::vector<std::string> candidates, std::chrono::milliseconds limit)
    : Candidates_(std::move(candidates)), Probes_(Candidates_.size()) {
    for (std::size_t i = 0; i < Candidates_.size(); ++i) {
        const PlatformKind kind = KindOf(Candidates_[i]);
        if (kind == PlatformKind::Invisible)
            Probes_[i].State = Probe::No; // shows no one anything
        else if (kind == PlatformKind::Other)
            Probes_[i].State = Probe::Yes; // Qt brings its own surface; it says if it fails
        else
            StartProbe(Probes_[i], kind);
    }
    Deadline_ = std::chrono::steady_clock::now() + limit;
}

DisplayProbe::~DisplayProbe() = default;

std::optional<DisplayChoice> DisplayProbe::Answer() {
    while (FirstAnswering(Probes_) == -2) {
        std::vector<pollfd> watched;
        std::vector<Probe*> owners;
        for (Probe& probe : Probes_) {
            if (probe.State == Probe::Pending) {
                watched.push_back({probe.Answer.Get(), POLLIN, 0});
                owners.push_back(&probe);
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            Deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR)
            break;
        for (std::size_t i = 0; i < watched.size(); ++i)
            if (watched[i].revents != 0)
                ReadAnswer(*owners[i]);
    }
    // A display that has not answered by now counts as none.
    for (Probe& probe : Probes_)
        if (probe.State == Probe::Pending)
            probe.State = Probe::No;
    const int chosen = FirstAnswering(Probes_);
    std::optional<DisplayChoice> choice;
    if (chosen >= 0) {
        // The chosen probe's child is left to end with the hold pipe; the
        // program's end closes it, and init takes the child.
        Probe& probe = Probes_[static_cast<std::size_t>(chosen)];
        choice.emplace(DisplayChoice{Candidates_[static_cast<std::size_t>(chosen)],
                                     std::move(probe.Hold)});
        static_cast<void>(probe.Child.Release());
    }
    for (Probe& probe : Probes_)
        probe.Child.Reset();
    return choice;
}

std::optional<DisplayChoice> ChooseDisplayPlatform(const std::vector<std::string>& candidates,
                                                   std::chrono::milliseconds limit) {
    return DisplayProbe(candidates, limit).Answer();
}

} // namespace tallyvane
