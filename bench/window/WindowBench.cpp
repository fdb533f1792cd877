// SPDX-License-Identifier: MIT
// The window over a log of a million entries: opening and painting it, the
// repaint after a jump to the last line, and the memory it holds beyond an
// empty window's, against the file's size. Run with QT_QPA_PLATFORM=offscreen
// (the default here) or under Xvfb.

#include "LogFile.h"
#include "LogView.h"
#include "MainCode.h"
#include "WindowStart.h"

#include <QApplication>
#include <QScrollBar>
#include <QWindow>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using namespace tallyvane;
using Seconds = std::chrono::duration<double>;

constexpr int MillionEntries = 1'000'000;

std::filesystem::path BenchFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tallyvane-bench-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("no temporary folder");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

// A log as a year of daily use over decades would leave it: a million
// entries in the default format, date TAB time.
std::string MakeLog(const std::string& name, int entries) {
    const std::string path = (BenchFolder() / name).string();
    std::ofstream out(path, std::ios::binary);
    out << entries << "\r\nDtT\x87Part1\x87Part2\x87Part3\r\n";
    char line[64];
    for (int index = 0; index < entries; ++index) {
        const int length = std::snprintf(line, sizeof line, "%d/%d/%02d\t%d:%02d:%02d pm\r\n",
                                         index % 12 + 1, index % 28 + 1, index % 100,
                                         index % 12 + 1, index % 60, (index * 7) % 60);
        out.write(line, length);
    }
    return path;
}

long ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return resident * ::sysconf(_SC_PAGESIZE);
}

// One window run from the read of the log to the painted window.
struct OpenWindow {
    explicit OpenWindow(const std::string& path) {
        WindowStart start = StartFromCall(nullptr, 0, 0);
        start.LogPath = path;
        // Not a literal: GCC 12 warns falsely on assign(const char*).
        start.TimeLocale = std::string(1, 'C');
        start.CodePage = 1252;
        Window = std::make_unique<TMF>(std::move(start));
        Window->show();
        while (!Window->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Rendered at once, not when the event loop next gets to it.
        benchmark::DoNotOptimize(Window->grab());
    }
    std::unique_ptr<TMF> Window;
};

void ResidentMemoryOverFileSize(benchmark::State& state) {
    const std::string empty = MakeLog("empty.txt", 0);
    const std::string million = MakeLog("million.txt", MillionEntries);
    const auto fileSize = static_cast<double>(std::filesystem::file_size(million));
    for (auto _ : state) {
        OpenWindow emptyWindow(empty);
        const long before = ResidentBytes();
        OpenWindow full(million);
        const long after = ResidentBytes();
        state.counters["file_MB"] = fileSize / 1e6;
        state.counters["above_empty_MB"] = static_cast<double>(after - before) / 1e6;
        state.counters["ratio_to_file"] = static_cast<double>(after - before) / fileSize;
    }
}
BENCHMARK(ResidentMemoryOverFileSize)->Iterations(1)->Unit(benchmark::kMillisecond);

void OpenAndPaintMillionEntries(benchmark::State& state) {
    const std::string million = MakeLog("million.txt", MillionEntries);
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        OpenWindow window(million);
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(OpenAndPaintMillionEntries)
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

void JumpToLastLineAndRepaint(benchmark::State& state) {
    OpenWindow window(MakeLog("million.txt", MillionEntries));
    auto* view = window.Window->findChild<LogView*>(QStringLiteral("LogDisp"));
    QScrollBar* bar = view->verticalScrollBar();
    bool atEnd = false;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        bar->setValue(atEnd ? 0 : bar->maximum());
        benchmark::DoNotOptimize(view->viewport()->grab());
        state.SetIterationTime(Seconds(std::chrono::steady_clock::now() - start).count());
        atEnd = !atEnd;
    }
}
BENCHMARK(JumpToLastLineAndRepaint)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(BenchFolder());
    return 0;
}
