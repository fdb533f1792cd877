// SPDX-License-Identifier: MIT
#pragma once

#include <string>

namespace tallyvane {

// The locale a category follows: LC_ALL, else the category's variable, else
// LANG, else "C" (empty values are skipped).
std::string LocaleNameFor(const char* categoryVariable);

// HOME, else the home folder of the password database; empty when neither
// names an absolute folder, rather than a log at the file system's root.
std::string HomeFolder();

// What a run takes from its environment. The program and its window module
// each read it for themselves, so none of it has to cross between them.
struct RunEnvironment {
    std::string LogPath;    // from XDG_DATA_HOME and HomeFolder; empty: no folder for it
    std::string TimeLocale; // LC_TIME's locale, read again on a settings change
    int CodePage = 1252;    // of every text of the log, from LC_CTYPE's locale
};

RunEnvironment ReadRunEnvironment();

} // namespace tallyvane
