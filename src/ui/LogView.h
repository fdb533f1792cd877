// SPDX-License-Identifier: MIT
#pragma once

#include "LogState.h"
#include "LogTextOffsets.h"

#include <QAbstractScrollArea>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <cstddef>
#include <cstdint>

namespace tallyvane {

// The read-only log view: a plain-text view over the entries that decodes
// only the lines it paints or copies, so a log of a million entries opens at
// once and is held once. Every line is followed by a line break, the last one
// too, so the end of the text is the start of an empty line after the last.
class LogView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Position {
        std::size_t Line = 0;
        int Column = 0; // in the decoded line's UTF-16 units
        auto operator<=>(const Position&) const = default;
    };

    LogView(int codePage, QWidget* parent);

    // How much of a line is laid out and painted: enough to fill the widest
    // screen many times over. A longer line (the file keeps it whole) would
    // cost seconds and gigabytes to lay out, and crashes the text layout at
    // some hundred megabytes.
    static constexpr std::size_t MaxShownBytes = std::size_t{64} * 1024;

    // `entries` must outlive the view or be replaced first; null shows none.
    void SetEntries(const LogEntries* entries);

    std::size_t LineCount() const noexcept;
    QString Line(std::size_t index) const;
    // The first line shown at the top.
    std::size_t TopLine() const noexcept;

    void SelectAll();
    // The selection, lines joined by CR LF.
    QString SelectedText() const;
    // Puts the selection on the clipboard.
    void Copy() const;

    // For assistive technology: the text as character offsets, the caret and
    // the selection, and where a line lies on the screen.
    const LogTextOffsets& Offsets() const noexcept { return Offsets_; }
    std::int64_t OffsetOf(Position position) const;
    Position PositionOf(std::int64_t offset) const;
    Position Anchor() const noexcept { return Anchor_; }
    Position Cursor() const noexcept { return Cursor_; }
    // Selects from `anchor` to `cursor` and scrolls the cursor's line into view.
    void Select(Position anchor, Position cursor);
    void ShowLine(std::size_t line);
    int VisibleLines() const;
    Position PositionAt(QPoint point) const; // in the viewport's coordinates
    QRect CharacterRect(Position position) const; // in the viewport's coordinates

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The part of a line that is laid out: its first MaxShownBytes bytes.
    QString ShownLine(std::size_t index) const;
    QTextOption LineOption() const;
    static QTextLine LayOut(QTextLayout& layout, const QTextOption& option);
    int LineHeight() const;
    void MeasureLongestLine();
    void UpdateScrollBars();
    void MoveCursor(Position to, bool keepAnchor);
    void ShowCursorLine();
    Position EndOfText() const noexcept { return {LineCount(), 0}; }
    // Tells assistive technology that the caret or the selection moved.
    void AnnounceCursor(Position oldAnchor, Position oldCursor) const;
    void AnnounceText(bool inserted) const;

    const LogEntries* Entries_ = nullptr;
    int CodePage_;
    int LongestColumns_ = 0; // tab stops expanded
    bool MeasurePending_ = false;
    Position Anchor_;
    Position Cursor_;
    LogTextOffsets Offsets_;
};

} // namespace tallyvane
