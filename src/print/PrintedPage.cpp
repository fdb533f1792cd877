// SPDX-License-Identifier: MIT
#include "PrintedPage.h"

#include "CodePage.h"
#include "LogState.h"
#include "Printer.h"
#include "ProgramInfo.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <cmath>
#include <string>

namespace tallyvane {

namespace {

constexpr int LineStep = 90;
constexpr int PenWidth = 3;

struct PageFont {
    const char* Family;
    int Points;
    bool Decorated; // bold, italic and underlined
};

constexpr PageFont TitleFont{"Times New Roman", 25, true};
constexpr PageFont DateFont{"Arial", 14, false};
constexpr PageFont EntryFont{"Courier New", 11, false};

// A size in points is asked for as the character height without internal
// leading, in whole dots: that is Qt's pixel size. Each glyph keeps its own
// advance: no pair of letters is moved closer, so texts are as wide as the
// sum of their characters' cells.
QFont MakeFont(const PageFont& kind, int resolution) {
    QFont font(QString::fromLatin1(kind.Family));
    font.setPixelSize(static_cast<int>(std::lround(kind.Points * resolution / 72.0)));
    font.setBold(kind.Decorated);
    font.setItalic(kind.Decorated);
    font.setUnderline(kind.Decorated);
    font.setKerning(false);
    return font;
}

// Draws `text` with the top-left corner of its character cells at (x, y),
// over cells filled white, in one run that neither wraps nor is cut.
// A tab prints as what the fonts hold for it, a blank as wide as a space;
// Qt would move the rest of the text on to its next tab stop.
void DrawCells(QPainter& canvas, int x, int y, QString text) {
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    const QFontMetricsF metrics(canvas.font(), canvas.device());
    canvas.fillRect(
        QRectF(x, y, metrics.horizontalAdvance(text), metrics.ascent() + metrics.descent()),
        canvas.brush());
    canvas.drawText(QPointF(x, y + metrics.ascent()), text);
}

QString ShownText(std::string_view bytes, int codePage) {
    return QString::fromStdString(DecodeCodePage(bytes, codePage));
}

} // namespace

PrintedLog PrintedLogOf(const LogState& state, std::string_view dateText, int codePage) {
    PrintedLog log;
    log.LineCount = state.LineCount;
    log.EntryCount = state.Entries.Size();
    log.Entry = [&state](std::size_t index) { return state.Entries[index]; };
    log.DateText = dateText;
    log.CodePage = codePage;
    return log;
}

void DrawLogPage(QPainter& canvas, int resolution, QSize page, const PrintedLog& log) {
    canvas.setPen(QPen(Qt::black, PenWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    canvas.setBrush(Qt::white);

    canvas.setFont(MakeFont(TitleFont, resolution));
    DrawCells(canvas, 150, 10, QString::fromStdString(ProgCaption()));

    canvas.setFont(MakeFont(DateFont, resolution));
    DrawCells(canvas, 150, 170,
              QStringLiteral("Your log file, printed on ") + ShownText(log.DateText, log.CodePage) +
                  QStringLiteral(" is as follows:"));

    canvas.setFont(MakeFont(EntryFont, resolution));
    const std::int32_t count = log.LineCount;
    // Rows below the page are lost anyway; a long log is not drawn into nothing.
    const long long bottom = page.height();
    long long y = 300;
    for (std::int32_t k = 1; k <= count && y < bottom; ++k, y += LineStep) {
        const auto index = static_cast<std::size_t>(k - 1);
        const std::string_view entry = index < log.EntryCount ? log.Entry(index) : "";
        DrawCells(canvas, 250, static_cast<int>(y),
                  QString::number(k) + QStringLiteral(") ") + ShownText(entry, log.CodePage));
    }
    y = 300 + static_cast<long long>(LineStep) * (static_cast<long long>(count) + 1);
    if (y < bottom) {
        DrawCells(canvas, 150, static_cast<int>(y),
                  QStringLiteral("A total of ") + QString::number(count) +
                      QStringLiteral(" log lines"));
    }
    y += LineStep;
    if (y < bottom) {
        // From (0, y) to (page width, y + 2), the pen centred on that outline.
        canvas.drawRect(QRectF(0, static_cast<double>(y), page.width(), 2));
    }
}

void DrawLogPage(QPainter& canvas, int resolution, QSize page, const LogState& state,
                 std::string_view dateText, int codePage) {
    DrawLogPage(canvas, resolution, page, PrintedLogOf(state, dateText, codePage));
}

void PrintLogPage(Printer& printer, const PrintedLog& log) {
    printer.BeginDoc();
    DrawLogPage(printer.Canvas(), printer.Resolution(),
                QSize(printer.PageWidth(), printer.PageHeight()), log);
    printer.EndDoc();
}

} // namespace tallyvane
