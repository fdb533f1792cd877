// SPDX-License-Identifier: MIT
#include "RunEnvironment.h"

#include "CodePage.h"
#include "LogFile.h"

#include <cstdlib>

namespace tallyvane {

std::string LocaleNameFor(const char* categoryVariable) {
    for (const char* variable : {"LC_ALL", categoryVariable, "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && value[0] != '\0')
            return value;
    }
    return "C";
}

RunEnvironment ReadRunEnvironment() {
    RunEnvironment environment;
    environment.LogPath = LogFileName(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
    environment.TimeLocale = LocaleNameFor("LC_TIME");
    environment.CodePage = CodePageForLocaleName(LocaleNameFor("LC_CTYPE"));
    return environment;
}

} // namespace tallyvane
