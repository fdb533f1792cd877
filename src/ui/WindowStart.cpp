// SPDX-License-Identifier: MIT
#include "WindowStart.h"

#include "RunEnvironment.h"

namespace tallyvane {

WindowStart StartFromCall(const char* startUpError, std::size_t startUpErrorSize,
                          int readCompleted) {
    RunEnvironment environment = ReadRunEnvironment();
    WindowStart start;
    start.LogPath = std::move(environment.LogPath);
    start.TimeLocale = std::move(environment.TimeLocale);
    start.CodePage = environment.CodePage;
    if (startUpError != nullptr) {
        start.StartUpError.emplace(startUpError, startUpErrorSize);
        start.ReadCompleted = readCompleted != 0;
    }
    return start;
}

} // namespace tallyvane
