// SPDX-License-Identifier: MIT
#include "LogView.h"

#include "ShownText.h"

#include <QAccessible>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTextLayout>
#include <algorithm>
#include <cstring>

namespace tallyvane {

namespace {

// Shows a log's lines without decoding the log whole, and keeps a caret and a selection over them.
// Painting, hit tests and key moves decode just the lines they need, cut to MaxShownBytes; copying
// works on the full lines. Anchor_ and Cursor_ are the shared state: keys and the mouse set them
// through MoveCursor, assistive technology through Select. Both save the old pair, scroll,
// announce the change and repaint. The vertical bar counts lines and the horizontal one pixels, so
// the first visible line is read straight from the vertical bar's value.
constexpr int Margin = 2;
constexpr int TabColumns = 8;
// Wider than any line; the view never wraps.
constexpr qreal UnboundedWidth = 1.0e7;
// Logs of up to this many lines are measured for the horizontal scroll bar
// at once; a longer one after its first screen is painted. What the measure
// costs is mostly its step from line to line.
constexpr std::size_t MeasuredAtOnce = std::size_t{1} << 16;
// Assistive technology hears a filled view as text removed and inserted, with
// the text itself; a longer log is announced by the caret's move alone, so
// that it is never decoded whole before anyone reads it.
constexpr std::int64_t AnnouncedTextLimit = std::int64_t{1} << 16;

// Offsets are counted in 64 bits, but Qt's accessibility events take an int; an offset past
// INT_MAX is reported as INT_MAX instead of wrapping to a negative number.
int AccessibleOffset(std::int64_t offset) {
    return static_cast<int>(std::clamp<std::int64_t>(offset, 0, INT_MAX));
}

// Columns of a shown line, tab stops expanded; at most 8 per byte.
int ExpandedColumns(std::string_view line) {
    // Without a TAB each byte counts as one column, which spares the loop below for such lines.
    if (std::memchr(line.data(), '\t', line.size()) == nullptr)
        return static_cast<int>(line.size());
    std::size_t columns = 0;
    // A TAB moves to the next multiple of 8: for "ab\tc" the count goes 1, 2, 8, 9, and a TAB met
    // at column 8 goes on to 16.
    for (char c : line)
        columns = c == '\t' ? (columns / TabColumns + 1) * TabColumns : columns + 1;
    return static_cast<int>(columns);
}

} // namespace

// The viewport fills its own background because paintEvent draws nothing but text and selection.
LogView::LogView(int codePage, QWidget* parent) : QAbstractScrollArea(parent), CodePage_(codePage) {
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
}

void LogView::SetEntries(const LogEntries* entries) {
    const Position oldAnchor = Anchor_;
    const Position oldCursor = Cursor_;
    // The removal is announced while Entries_ still points at the old entries, whose text it
    // decodes, so those must still be alive here.
    AnnounceText(false);
    Entries_ = entries;
    // The offsets are reset before the announcements below, since AnnounceCursor converts the new
    // caret through them. The old positions are merely compared, never converted.
    Offsets_.Reset(entries, CodePage_);
    Anchor_ = Cursor_ = Position{};
    AnnounceText(true);
    AnnounceCursor(oldAnchor, oldCursor);
    // A long log is measured once the first screen is painted: only the
    // width its scroll bar spans waits for it.
    LongestColumns_ = 0;
    // While the measure is pending LongestColumns_ stays 0, so the horizontal bar has no range
    // until paintEvent's queued call has run.
    MeasurePending_ = Entries_ != nullptr && Entries_->Size() > MeasuredAtOnce;
    if (!MeasurePending_)
        MeasureLongestLine();
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    UpdateScrollBars();
    viewport()->update();
}

std::size_t LogView::LineCount() const noexcept {
    return Entries_ ? Entries_->Size() : 0;
}

QString LogView::Line(std::size_t index) const {
    if (index >= LineCount())
        return {};
    return ShownText((*Entries_)[index], CodePage_);
}

// Columns from hit tests and keys count units of this cut text, so the caret they set cannot go
// past the part that is painted.
QString LogView::ShownLine(std::size_t index) const {
    if (index >= LineCount())
        return {};
    return ShownText((*Entries_)[index].substr(0, MaxShownBytes), CodePage_);
}

std::size_t LogView::TopLine() const noexcept {
    return static_cast<std::size_t>(std::max(0, verticalScrollBar()->value()));
}

// Unlike Select and MoveCursor this leaves the scroll position alone, though the caret goes to the
// end.
void LogView::SelectAll() {
    const Position oldAnchor = Anchor_;
    const Position oldCursor = Cursor_;
    Anchor_ = Position{};
    Cursor_ = EndOfText();
    AnnounceCursor(oldAnchor, oldCursor);
    viewport()->update();
}

std::int64_t LogView::OffsetOf(Position position) const {
    return Offsets_.LineStart(position.Line) + position.Column;
}

// The inverse of OffsetOf, with offsets outside the text pulled to its start or end. If a line
// starts at 10 and the next at 15, it holds 4 units and its line break; offset 14, the break
// itself, becomes column 4, the end of the line.
LogView::Position LogView::PositionOf(std::int64_t offset) const {
    offset = std::max<std::int64_t>(0, offset);
    const std::size_t line = Offsets_.LineAt(offset);
    if (line >= LineCount())
        return EndOfText();
    const std::int64_t column = std::min<std::int64_t>(offset - Offsets_.LineStart(line),
                                                       Offsets_.LineStart(line + 1) -
                                                           Offsets_.LineStart(line) - 1);
    return {line, static_cast<int>(std::min<std::int64_t>(column, INT_MAX))};
}

void LogView::Select(Position anchor, Position cursor) {
    const Position oldAnchor = Anchor_;
    const Position oldCursor = Cursor_;
    // Positions compare by line first, then by column, so this pulls back whatever lies after the
    // end of the text. A column within an earlier line is taken as given.
    Anchor_ = std::min(anchor, EndOfText());
    Cursor_ = std::min(cursor, EndOfText());
    ShowCursorLine();
    AnnounceCursor(oldAnchor, oldCursor);
    viewport()->update();
}

void LogView::ShowLine(std::size_t line) {
    const auto target = static_cast<int>(std::min<std::size_t>(line, INT_MAX));
    QScrollBar* bar = verticalScrollBar();
    if (target < bar->value())
        bar->setValue(target);
    else if (target >= bar->value() + VisibleLines())
        bar->setValue(target - VisibleLines() + 1);
}

QTextOption LogView::LineOption() const {
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // The same 8 columns as in ExpandedColumns, in the same character width UpdateScrollBars
    // multiplies by, so that the measured width fits what is painted.
    option.setTabStopDistance(TabColumns * QFontMetrics(font()).averageCharWidth());
    return option;
}

// Painting, hit tests and character boxes lay a line out the same way.
QTextLine LogView::LayOut(QTextLayout& layout, const QTextOption& option) {
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(UnboundedWidth);
    layout.endLayout();
    return line;
}

QRect LogView::CharacterRect(Position position) const {
    // The shown part only: a line of many megabytes is never laid out whole.
    const QString text = ShownLine(position.Line);
    QTextLayout layout(text, font());
    const QTextLine textLine = LayOut(layout, LineOption());
    const int column = std::clamp(position.Column, 0, static_cast<int>(text.size()));
    const qreal from = textLine.isValid() ? textLine.cursorToX(column) : 0;
    // At the end of the line there is no next character to measure to, so the box takes an average
    // character's width.
    const qreal to = textLine.isValid() && column < text.size()
                         ? textLine.cursorToX(column + 1)
                         : from + QFontMetrics(font()).averageCharWidth();
    const qreal left = Margin - horizontalScrollBar()->value() + from;
    const auto line = static_cast<qint64>(position.Line) - static_cast<qint64>(TopLine());
    // Computed in 64 bits, as a line far from the top could overflow an int; half of INT_MAX
    // leaves room to add the height. A line above the viewport gets a negative top: two lines
    // above at height 18 is -36.
    const auto top = static_cast<int>(std::clamp<qint64>(line * LineHeight(), -INT_MAX / 2, INT_MAX / 2));
    return QRect(static_cast<int>(left), top, std::max(1, static_cast<int>(to - from)), LineHeight());
}

void LogView::AnnounceText(bool inserted) const {
    if (!QAccessible::isActive() || LineCount() == 0 ||
        Entries_->Bytes().size() > static_cast<std::size_t>(AnnouncedTextLimit))
        return;
    // Entries hold no CR, so the CR LF after each line is the only one.
    QString text = ShownText(Entries_->Bytes(), CodePage_);
    // Dropping each CR leaves one "\n" per line, which is how Offsets_ counts the text.
    text.remove(u'\r');
    auto* self = const_cast<LogView*>(this);
    if (inserted) {
        QAccessibleTextInsertEvent event(self, 0, text);
        QAccessible::updateAccessibility(&event);
    } else {
        QAccessibleTextRemoveEvent event(self, 0, text);
        QAccessible::updateAccessibility(&event);
    }
}

void LogView::AnnounceCursor(Position oldAnchor, Position oldCursor) const {
    if (!QAccessible::isActive())
        return;
    auto* self = const_cast<LogView*>(this);
    if (Cursor_ != oldCursor) {
        QAccessibleTextCursorEvent event(self, AccessibleOffset(OffsetOf(Cursor_)));
        QAccessible::updateAccessibility(&event);
    }
    const bool hadSelection = oldAnchor != oldCursor;
    const bool hasSelection = Anchor_ != Cursor_;
    // A selection that has just collapsed is announced too, as an empty range, so that a screen
    // reader drops the old one. A bare caret move sends the cursor event alone.
    if ((hadSelection || hasSelection) && (Anchor_ != oldAnchor || Cursor_ != oldCursor)) {
        const auto [from, to] = std::minmax(Anchor_, Cursor_);
        QAccessibleTextSelectionEvent event(self, AccessibleOffset(OffsetOf(from)),
                                            AccessibleOffset(OffsetOf(to)));
        QAccessible::updateAccessibility(&event);
    }
}

QString LogView::SelectedText() const {
    const auto [from, to] = std::minmax(Anchor_, Cursor_);
    // This also covers a view without entries: there the start and the end of the text are the
    // same position, so the whole-text branch below never meets a null Entries_.
    if (from == to)
        return {};
    // The whole text decodes in one go: the entry block already ends every
    // line with CR LF.
    if (from == Position{} && to == EndOfText())
        return ShownText(Entries_->Bytes(), CodePage_);
    if (from.Line == to.Line)
        return Line(from.Line).mid(from.Column, to.Column - from.Column);
    QString text = Line(from.Line).mid(from.Column) + QStringLiteral("\r\n");
    for (std::size_t line = from.Line + 1; line < to.Line; ++line)
        text += Line(line) + QStringLiteral("\r\n");
    return text + Line(to.Line).left(to.Column);
}

void LogView::Copy() const {
    QGuiApplication::clipboard()->setText(SelectedText());
}

// At least 1, because VisibleLines and PositionAt divide by it.
int LogView::LineHeight() const {
    return std::max(1, QFontMetrics(font()).height());
}

// Counts whole lines: a viewport of 95 pixels at height 18 gives 5, though paintEvent also draws
// the sixth, cut off.
int LogView::VisibleLines() const {
    return std::max(1, viewport()->height() / LineHeight());
}

void LogView::MeasureLongestLine() {
    MeasurePending_ = false;
    LongestColumns_ = 0;
    if (LineCount() == 0)
        return;
    // Straight through the block: each line ends with CR LF and holds no CR.
    const std::string_view block = Entries_->Bytes();
    std::size_t start = 0;
    while (start < block.size()) {
        const auto* cr =
            static_cast<const char*>(std::memchr(block.data() + start, '\r', block.size() - start));
        const auto end = static_cast<std::size_t>(cr - block.data());
        // Bytes past MaxShownBytes are never painted and so need no scroll width. The cap also
        // keeps the column count within an int: 65536 bytes at 8 columns are 524288.
        LongestColumns_ =
            std::max(LongestColumns_,
                     ExpandedColumns(block.substr(start, std::min(end - start, MaxShownBytes))));
        // Steps over CR LF. In "ab\r\ncd\r\n" the lines start at 0 and 4, and the next start, 8,
        // is the block's size and ends the loop.
        start = end + 2;
    }
}

void LogView::UpdateScrollBars() {
    const int lines = static_cast<int>(std::min<std::size_t>(LineCount(), INT_MAX));
    const int visible = VisibleLines();
    // With 100 lines of which 20 are visible the bar runs from 0 to 80, so its last value puts the
    // last line at the bottom.
    verticalScrollBar()->setRange(0, std::max(0, lines - visible));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);

    const int columnWidth = QFontMetrics(font()).averageCharWidth();
    const int contentWidth = LongestColumns_ * columnWidth + 2 * Margin;
    horizontalScrollBar()->setRange(0, std::max(0, contentWidth - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(columnWidth);
}

void LogView::paintEvent(QPaintEvent*) {
    QPainter painter(viewport());
    painter.setFont(font());
    const int height = LineHeight();
    const std::size_t top = TopLine();
    const int left = Margin - horizontalScrollBar()->value();
    // As in other read-only views, the selection shows only while focused.
    const bool showSelection = hasFocus() && Anchor_ != Cursor_;
    const auto [from, to] = std::minmax(Anchor_, Cursor_);

    const QTextOption option = LineOption();
    QTextCharFormat selected;
    selected.setBackground(palette().brush(QPalette::Highlight));
    selected.setForeground(palette().brush(QPalette::HighlightedText));
    painter.setPen(palette().color(QPalette::Text));

    for (std::size_t line = top; line < LineCount(); ++line) {
        const int y = static_cast<int>(line - top) * height;
        if (y >= viewport()->height())
            break;
        const QString text = ShownLine(line);
        QTextLayout layout(text, font());
        LayOut(layout, option);
        QList<QTextLayout::FormatRange> ranges;
        if (showSelection && line >= from.Line && line <= to.Line) {
            const int start = line == from.Line ? from.Column : 0;
            // A selection that ends at column 0 of a line gives an empty range there, and nothing
            // is highlighted on that line.
            const int end = line == to.Line ? to.Column : static_cast<int>(text.size());
            if (end > start)
                ranges.append({start, end - start, selected});
        }
        layout.draw(&painter, QPointF(left, y), ranges);
    }
    // Queued, so that this paint finishes before the long measure starts. With `this` as context,
    // Qt drops the call if the view is destroyed first.
    if (MeasurePending_) {
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Several paints may each queue a call before the first one runs; the flag lets
                // one of them measure. SetEntries with a shorter log clears it as well.
                if (!MeasurePending_)
                    return;
                MeasureLongestLine();
                UpdateScrollBars();
            },
            Qt::QueuedConnection);
    }
}

void LogView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

// The vertical distance is in lines, not pixels, so the viewport is repainted rather than shifted.
void LogView::scrollContentsBy(int, int) {
    viewport()->update();
}

LogView::Position LogView::PositionAt(QPoint point) const {
    const std::size_t line = std::min(
        TopLine() + static_cast<std::size_t>(std::max(0, point.y()) / LineHeight()), LineCount());
    const QString text = ShownLine(line);
    QTextLayout layout(text, font());
    const QTextLine textLine = LayOut(layout, LineOption());
    const qreal x = point.x() - Margin + horizontalScrollBar()->value();
    return {line, textLine.isValid() ? textLine.xToCursor(x) : 0};
}

void LogView::MoveCursor(Position to, bool keepAnchor) {
    const Position oldAnchor = Anchor_;
    const Position oldCursor = Cursor_;
    Cursor_ = to;
    if (!keepAnchor)
        Anchor_ = to;
    ShowCursorLine();
    AnnounceCursor(oldAnchor, oldCursor);
    viewport()->update();
}

void LogView::ShowCursorLine() {
    ShowLine(Cursor_.Line);
}

void LogView::keyPressEvent(QKeyEvent* event) {
    if (event == QKeySequence::SelectAll) {
        SelectAll();
        return;
    }
    if (event == QKeySequence::Copy) {
        // With nothing selected the clipboard keeps what it holds.
        if (Anchor_ != Cursor_)
            Copy();
        return;
    }
    const bool keepAnchor = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const std::size_t page = static_cast<std::size_t>(VisibleLines());
    Position to = Cursor_;
    // Measured on the shown part, so the End and Right keys stop where the painted text does.
    const auto lineLength = [this](std::size_t line) {
        return static_cast<int>(ShownLine(line).size());
    };
    switch (event->key()) {
    case Qt::Key_Up:
        to.Line = to.Line > 0 ? to.Line - 1 : 0;
        break;
    case Qt::Key_Down:
        to.Line = std::min(to.Line + 1, LineCount());
        break;
    case Qt::Key_PageUp:
        // Compared before subtracting, since line numbers are unsigned and would wrap below 0.
        to.Line = to.Line > page ? to.Line - page : 0;
        break;
    case Qt::Key_PageDown:
        to.Line = std::min(to.Line + page, LineCount());
        break;
    case Qt::Key_Home:
        to = control ? Position{} : Position{to.Line, 0};
        break;
    case Qt::Key_End:
        to = control ? EndOfText() : Position{to.Line, lineLength(to.Line)};
        break;
    case Qt::Key_Left:
        if (to.Column > 0)
            --to.Column;
        else if (to.Line > 0)
            to = {to.Line - 1, lineLength(to.Line - 1)};
        break;
    case Qt::Key_Right:
        // At the end of a line the caret goes to the start of the next; on the empty line after
        // the last it stays.
        if (to.Column < lineLength(to.Line))
            ++to.Column;
        else if (to.Line < LineCount())
            to = {to.Line + 1, 0};
        break;
    default:
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // Up, Down and paging keep the column unless the new line is shorter. From column 40 onto a
    // line of 12 the caret lands on 12, and the next move starts from there.
    to.Column = std::min(to.Column, lineLength(to.Line));
    MoveCursor(to, keepAnchor);
}

void LogView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QAbstractScrollArea::mousePressEvent(event);
    MoveCursor(PositionAt(event->position().toPoint()), event->modifiers() & Qt::ShiftModifier);
}

void LogView::mouseMoveEvent(QMouseEvent* event) {
    // A move event names no button of its own, so the held ones are tested. Dragging below the
    // viewport picks a line past the visible ones, and MoveCursor scrolls to it.
    if (event->buttons() & Qt::LeftButton)
        MoveCursor(PositionAt(event->position().toPoint()), true);
}

// Gaining or losing the focus shows or hides the selection, hence the repaint in both handlers.
void LogView::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

void LogView::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
}

void LogView::changeEvent(QEvent* event) {
    QAbstractScrollArea::changeEvent(event);
    // The longest line is counted in columns, whatever the font.
    if (event->type() == QEvent::FontChange)
        UpdateScrollBars();
}

} // namespace tallyvane
