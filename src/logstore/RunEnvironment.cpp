// SPDX-License-Identifier: MIT
#include "RunEnvironment.h"

#include "CodePage.h"
#include "LogFile.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace tallyvane {

// Works out a run's log path, time locale and code page from environment variables, with the
// password database as fallback for the home folder. Nothing is cached, so each call sees the
// variables as they are then.
std::string LocaleNameFor(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return "C";
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // ERANGE means the entry did not fit, so the buffer doubles, say from 16384 to 32768 bytes,
    // and the lookup repeats; another error ends the loop with `found` null.
    while (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == ERANGE)
        buffer.resize(buffer.size() * 2);
    if (found == nullptr || found->pw_dir == nullptr || found->pw_dir[0] != '/')
        return {};
    // `pw_dir` points into `buffer`, so the returned string must be a copy.
    return found->pw_dir;
}

RunEnvironment ReadRunEnvironment() {
    RunEnvironment environment;
    environment.LogPath = LogFileName(std::getenv("XDG_DATA_HOME"), HomeFolder());
    environment.TimeLocale = LocaleNameFor("LC_TIME");
    environment.CodePage = CodePageForLocaleName(LocaleNameFor("LC_CTYPE"));
    return environment;
}

} // namespace tallyvane
