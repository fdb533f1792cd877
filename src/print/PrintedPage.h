// SPDX-License-Identifier: MIT
#pragma once

#include <QSize>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

class QPainter;

namespace tallyvane {

class Printer;
struct LogState;

// What the printed page shows: the entries read at start-up, looked at only
// as far as they fit on the page, and today's date.
struct PrintedLog {
    std::int32_t LineCount = 0;
    std::size_t EntryCount = 0;
    // Entry `index`, below EntryCount, as code-page bytes.
    std::function<std::string_view(std::size_t index)> Entry;
    std::string_view DateText;
    int CodePage = 1252;
};

// The page of `state`'s entries; `state` must outlive it.
PrintedLog PrintedLogOf(const LogState& state, std::string_view dateText, int codePage);

// The printed log's page drawn onto `canvas`, whose device units are dots at
// `resolution` dots per inch: the title, the date line, the entries numbered
// from 1, the total line and the bar across the page's width. Rows that
// start below the page's height are left out.
// Positions are fixed in dots, so the finer the device, the smaller the
// layout; font sizes are points, so text keeps its size on paper.
void DrawLogPage(QPainter& canvas, int resolution, QSize page, const PrintedLog& log);
void DrawLogPage(QPainter& canvas, int resolution, QSize page, const LogState& state,
                 std::string_view dateText, int codePage);

// Starts a document on `printer`, draws the page and ends the document.
// Raises EPrinter when the document cannot be started.
void PrintLogPage(Printer& printer, const PrintedLog& log);

} // namespace tallyvane
