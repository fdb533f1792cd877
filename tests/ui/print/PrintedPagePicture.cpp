// SPDX-License-Identifier: MIT
// Draws the printed log's page at 300 dpi into a PNG, for the README:
//   printed_page_picture <file.png>
#include "LogState.h"
#include "PrintedPage.h"

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <file.png>\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    const std::vector<std::string> entries = {
        "Load 1 on 03/02/2025 at 08:12:40 (Monday)",
        "Load 2 on 03/02/2025 at 13:05:09 (Monday)",
        "Load 3 on 04/02/2025 at 08:01:55 (Tuesday)",
        "Load 4 on 05/02/2025 at 07:58:31 (Wednesday)",
    };
    std::string block;
    std::vector<std::size_t> starts;
    for (const std::string& entry : entries) {
        starts.push_back(block.size());
        block += entry + "\r\n";
    }
    starts.push_back(block.size());
    tallyvane::LogState state;
    state.Entries = tallyvane::LogEntries(tallyvane::ByteBuffer(block), std::move(starts));
    state.LineCount = static_cast<std::int32_t>(entries.size());

    // US Letter's printable width at 300 dpi on the Generic-PDF queue; the
    // height ends a little below the bar.
    constexpr int Resolution = 300;
    constexpr int Width = 2400;
    const int height = 480 + 90 * state.LineCount + 60;
    QImage page(Width, height, QImage::Format_RGB32);
    page.setDotsPerMeterX(static_cast<int>(Resolution / 0.0254));
    page.setDotsPerMeterY(static_cast<int>(Resolution / 0.0254));
    page.fill(Qt::white);
    QPainter canvas(&page);
    tallyvane::DrawLogPage(canvas, Resolution, QSize(Width, height), state, "05/02/2025", 1252);
    canvas.end();
    if (!page.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
