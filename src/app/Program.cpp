// SPDX-License-Identifier: MIT
#include "Program.h"

#include "CodePage.h"
#include "Composer.h"
#include "Errors.h"
#include "LogSession.h"
#include "RegionalFormats.h"
#include "RunEnvironment.h"
#include "WindowEntry.h"

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>
#include <string>
#include <unistd.h>

#ifndef TALLYVANE_MODULE_RELPATH
#define TALLYVANE_MODULE_RELPATH "../lib/tallyvane"
#endif

namespace tallyvane {

namespace {

int ReportOnStandardError(std::string_view message) {
    const std::string line = StandardErrorLine(message);
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}

// A message of the log store may quote the log's bytes, which are code-page
// text; the terminal reads the charset of LC_CTYPE.
int ReportLogError(std::string_view message, int codePage) {
    const std::string charset = LocaleCharset(LocaleNameFor("LC_CTYPE"));
    return ReportOnStandardError(ConvertFromCodePage(message, codePage, charset.c_str()));
}

std::string ProgramFolder() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    std::string program(path, static_cast<std::size_t>(length));
    const std::size_t slash = program.rfind('/');
    return slash == std::string::npos ? "." : program.substr(0, slash);
}

// The window module: beside the program in the build tree, in the library
// folder once installed.
void* LoadWindowModule(std::string& error) {
    const std::string folder = ProgramFolder();
    for (const std::string& candidate :
         {folder + "/" + TALLYVANE_WINDOW_MODULE,
          folder + "/" + TALLYVANE_MODULE_RELPATH + "/" + TALLYVANE_WINDOW_MODULE}) {
        if (::access(candidate.c_str(), F_OK) != 0)
            continue;
        if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
        error = ::dlerror();
        return nullptr;
    }
    error = "The window module " TALLYVANE_WINDOW_MODULE " is not installed";
    return nullptr;
}

// Hands the run to the window module, once the display has answered: a
// window run with no start-up error, or the message of a silent run's failed
// start-up. The module loads while the probe waits for the display's answer.
int RunWindowModule(int argc, char** argv, const std::string* startUpError, bool readCompleted,
                    int codePage) {
    DisplayProbe probe(PlatformCandidates(ReadPlatformSettings(argc, argv)), DisplayProbeLimit);
    // Held back before the module is loaded, so no thread of it can take them.
    HoldSessionEndSignals();
    std::string error;
    void* module = LoadWindowModule(error);
    // Tells Qt the platform that answered, so that Qt starts on the display
    // the probe found and on no other.
    const std::optional<DisplayChoice> display = probe.Answer();
    if (!display) {
        if (startUpError != nullptr)
            return ReportLogError(*startUpError, codePage);
        return ReportOnStandardError(NoDisplayMessage);
    }
    ::setenv("QT_QPA_PLATFORM", display->Platform.c_str(), 1);
    if (module == nullptr) {
        if (startUpError != nullptr)
            ReportLogError(*startUpError, codePage);
        return ReportOnStandardError(error);
    }
    auto run = reinterpret_cast<TallyvaneWindowFunction>(::dlsym(module, TALLYVANE_WINDOW_ENTRY));
    if (run == nullptr)
        return ReportOnStandardError(::dlerror());
    // The module stays loaded: Qt's exit handlers live in it.
    if (startUpError == nullptr)
        return run(argc, argv, nullptr, 0, 0);
    return run(argc, argv, startUpError->data(), startUpError->size(), readCompleted ? 1 : 0);
}

} // namespace

bool IsWindowRun(std::string_view firstArgument) {
    if (firstArgument.size() != 2 || firstArgument[0] != '/')
        return false;
    return firstArgument[1] == 'Q' || firstArgument[1] == 'q';
}

void IgnoreFileSizeSignal() {
    std::signal(SIGXFSZ, SIG_IGN);
}

void HoldSessionEndSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&held, signal);
    ::sigprocmask(SIG_BLOCK, &held, nullptr);
}

int RunProgram(int argc, char** argv) {
    IgnoreFileSizeSignal();
    // A window run's start-up runs in the module, while the window is created.
    if (IsWindowRun(argc > 1 ? argv[1] : "")) {
        // Nothing is touched for a window that could never be shown.
        return RunWindowModule(argc, argv, nullptr, false, 0);
    }

    // The silent run keeps the log locked from its read to its write; a run
    // whose read failed never writes. It reads only the head of the log: the
    // entries go from the old file to the new one as they are.
    const RunEnvironment environment = ReadRunEnvironment();
    LogSession session(environment.LogPath,
                       LoadRegionalFormats(environment.TimeLocale, environment.CodePage),
                       ReadLocalClock);
    bool readCompleted = false;
    std::string startUpError;
    try {
        session.EnsureLogFile();
        const LogHead head = session.ReadLogHead();
        readCompleted = true;
        session.WriteLogStreamed(head);
        return 0;
    } catch (const std::exception& e) {
        startUpError = MessageOf(e);
    }
    return RunWindowModule(argc, argv, &startUpError, readCompleted, environment.CodePage);
}

} // namespace tallyvane
