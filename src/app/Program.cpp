// SPDX-License-Identifier: MIT
#include "Program.h"

#include "CodePage.h"
#include "Composer.h"
#include "Errors.h"
#include "LogFile.h"
#include "LogSession.h"
#include "RegionalFormats.h"
#include "UiModule.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <optional>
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
         {folder + "/" + WindowModuleFile,
          folder + "/" + TALLYVANE_MODULE_RELPATH + "/" + WindowModuleFile}) {
        if (::access(candidate.c_str(), F_OK) != 0)
            continue;
        if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
        error = ::dlerror();
        return nullptr;
    }
    error = "The window module " + std::string(WindowModuleFile) + " is not installed";
    return nullptr;
}

int ShowWindow(WindowRequest& request) {
    if (!GuiAvailable())
        return ReportOnStandardError(MessageWithoutWindow(request));
    std::string error;
    void* module = LoadWindowModule(error);
    if (module == nullptr) {
        if (!request.StartUpError.empty())
            ReportOnStandardError(request.StartUpError);
        return ReportOnStandardError(error);
    }
    auto run = reinterpret_cast<RunWindowFunction>(::dlsym(module, RunWindowSymbol));
    if (run == nullptr)
        return ReportOnStandardError(::dlerror());
    // The module stays loaded: Qt's exit handlers live in it.
    return run(&request);
}

} // namespace

bool IsWindowRun(std::string_view firstArgument) {
    if (firstArgument.size() != 2 || firstArgument[0] != '/')
        return false;
    return firstArgument[1] == 'Q' || firstArgument[1] == 'q';
}

std::string LocaleNameFor(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return "C";
}

int RunProgram(int argc, char** argv) {
    const bool windowRun = IsWindowRun(argc > 1 ? argv[1] : "");
    // Nothing is touched for a window that could never be shown.
    if (windowRun && !GuiAvailable())
        return ReportOnStandardError(NoDisplayMessage);

    const int codePage = CodePageForLocaleName(LocaleNameFor("LC_CTYPE"));
    const std::string timeLocale = LocaleNameFor("LC_TIME");
    LogSession session(LogFileName(std::getenv("XDG_DATA_HOME"), std::getenv("HOME")),
                       LoadRegionalFormats(timeLocale, codePage), ReadLocalClock);
    LogState state;
    WindowRequest request;
    request.State = &state;
    request.Session = &session;
    request.LocaleName = timeLocale;
    request.CodePage = codePage;
    request.Argc = argc;
    request.Argv = argv;

    // The start-up sequence. A silent run keeps the log locked from its read
    // to its write; a run whose read failed never writes.
    try {
        session.EnsureLogFile();
        session.ReadLog(state, !windowRun);
        request.ReadSucceeded = true;
        if (!windowRun) {
            session.WriteLog(state);
            return 0;
        }
        request.WindowRun = true;
    } catch (const std::exception& e) {
        request.StartUpError = MessageOf(e);
    }
    return ShowWindow(request);
}

} // namespace tallyvane
