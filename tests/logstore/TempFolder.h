// SPDX-License-Identifier: MIT
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tallyvane {

// A fresh folder under the test's temporary directory, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const noexcept { return Path_; }
    std::string operator/(std::string_view name) const { return (Path_ / name).string(); }

private:
    std::filesystem::path Path_;
};

// A runtime folder of this process's own (mode 0700, as Qt wants it) in XDG_RUNTIME_DIR, for
// Qt here and in the processes the test starts.
class PrivateRuntimeFolder {
public:
    PrivateRuntimeFolder();

private:
    TempFolder Folder_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::string_view bytes);

} // namespace tallyvane
