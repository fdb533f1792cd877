// SPDX-License-Identifier: MIT
#include "WindowAccessibility.h"

#include "LogView.h"
#include "SplitterBar.h"

#include <QAccessibleWidget>
#include <QFrame>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <climits>

namespace tallyvane {

namespace {

// Answers assistive technology's questions about the window through Qt's accessibility interfaces.
// InstallWindowAccessibility registers a factory with Qt, which asks it for an interface when a
// widget is queried; the factory chooses one by class name. The interfaces keep no state of their
// own: each answer is worked out from the live widget, so nothing needs refreshing when the log,
// the selection or the splitter changes. Offsets in the log are 64-bit while Qt's text interface
// takes int, so they are limited on their way out.
QList<QWidget*> ShownChildWidgets(const QWidget* widget) {
    QList<QWidget*> shown;
    for (QWidget* child : widget->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !child->isHidden())
            shown.append(child);
    return shown;
}

// A container whose hidden children (the window's two buttons that are never
// shown, the splitter's drag bar between drags) are not announced.
class ShownChildrenAccessible : public QAccessibleWidget {
public:
    ShownChildrenAccessible(QWidget* widget, QAccessible::Role role)
        : QAccessibleWidget(widget, role) {}

    // This count, child and indexOfChild all go through ShownChildWidgets, so an index means the
    // same widget in all three. Showing or hiding a child shifts the indexes after it.
    int childCount() const override {
        return static_cast<int>(ShownChildWidgets(widget()).size());
    }
    QAccessibleInterface* child(int index) const override {
        const QList<QWidget*> children = ShownChildWidgets(widget());
        if (index < 0 || index >= children.size())
            return nullptr;
        return QAccessible::queryAccessibleInterface(children.at(index));
    }
    // A hidden widget or one of another parent is not in the list, and indexOf then gives -1 as
    // well. The isWidgetType check is what makes the static_cast below valid.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (child == nullptr || !child->object() || !child->object()->isWidgetType())
            return -1;
        return static_cast<int>(
            ShownChildWidgets(widget()).indexOf(static_cast<QWidget*>(child->object())));
    }
};

// The splitter as a separator: its value is the width of the log view, which
// assistive technology may set within the drag's limits.
class SplitterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SplitterAccessible(SplitterBar* bar) : QAccessibleWidget(bar, QAccessible::Separator) {}

    // The cast to the value interface must stay explicit: with two base classes that part of the
    // object has its own address, and the caller takes the void pointer for exactly that type.
    // Other requests go to the base class.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // Set whatever the widget's focus policy says, because the bar takes the focus from
        // assistive technology although Tab passes it by.
        state.focusable = true;
        return state;
    }

    QVariant currentValue() const override { return Bar()->SizedWidth(); }
    // A value that is no number converts to 0 and is then brought within the limits like any other
    // width.
    void setCurrentValue(const QVariant& value) override { Bar()->ChooseWidth(value.toInt()); }
    QVariant maximumValue() const override { return Bar()->LargestWidth(); }
    QVariant minimumValue() const override { return SplitterBar::MinSize; }
    QVariant minimumStepSize() const override { return 1; }

private:
    SplitterBar* Bar() const { return static_cast<SplitterBar*>(widget()); }
};

// Brings a 64-bit offset into the int range of Qt's interface. An offset of 3,000,000,000 becomes
// 2,147,483,647, so positions beyond INT_MAX all share that one offset instead of wrapping to
// negative numbers.
int Clamped(std::int64_t offset) {
    return static_cast<int>(std::clamp<std::int64_t>(offset, 0, INT_MAX));
}

// The log view as a read-only multi-line text. Every question is answered
// from the lines it touches, so a long log is decoded only where it is read.
class LogViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit LogViewAccessible(LogView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // The text is read through the text interface, never as one value.
    int childCount() const override { return 0; }
    // Without these overrides the base class would report the view's child widgets, such as its
    // viewport, as children of the text.
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        // The role is EditableText, so this state is what tells a screen reader that nothing can
        // be typed here.
        state.readOnly = true;
        state.multiLine = true;
        state.selectableText = true;
        state.focusable = true;
        return state;
    }

    // There is one selection at most, with index 0. Any other index, or a cursor that stands on
    // the anchor, gives the empty range 0 to 0.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || View()->Anchor() == View()->Cursor())
            return;
        // Named locals, because std::minmax returns references: they must outlive from and to. The
        // sorting is needed since a selection made backwards has its cursor before its anchor,
        // while callers expect start before end.
        const LogView::Position anchor = View()->Anchor();
        const LogView::Position cursor = View()->Cursor();
        const auto [from, to] = std::minmax(anchor, cursor);
        *startOffset = Clamped(View()->OffsetOf(from));
        *endOffset = Clamped(View()->OffsetOf(to));
    }
    int selectionCount() const override { return View()->Anchor() == View()->Cursor() ? 0 : 1; }
    // The view holds a single selection, so adding one replaces what was selected.
    void addSelection(int startOffset, int endOffset) override {
        setSelection(0, startOffset, endOffset);
    }
    // Collapses the selection onto the cursor, which stays where it is.
    void removeSelection(int selectionIndex) override {
        if (selectionIndex == 0)
            View()->Select(View()->Cursor(), View()->Cursor());
    }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex == 0)
            View()->Select(View()->PositionOf(startOffset), View()->PositionOf(endOffset));
    }
    int cursorPosition() const override { return Clamped(View()->OffsetOf(View()->Cursor())); }
    // Moving the cursor also drops the selection, as both ends are set to the same position.
    void setCursorPosition(int position) override {
        const LogView::Position at = View()->PositionOf(position);
        View()->Select(at, at);
    }

    // Joins the parts of the lines that fall between the offsets. With lines "ab" and "cd"
    // starting at 0 and 3, text(1, 5) takes "b" and the break from the first and "cd" from the
    // second.
    QString text(int startOffset, int endOffset) const override {
        const std::int64_t length = View()->Offsets().Length();
        const std::int64_t from = std::clamp<std::int64_t>(startOffset, 0, length);
        // A negative end means the end of the text. The lower bound is from, so an end before the
        // start gives an empty text, and the bounds of the clamp stay in order.
        const std::int64_t to =
            std::clamp<std::int64_t>(endOffset < 0 ? length : endOffset, from, length);
        QString text;
        for (std::size_t line = View()->Offsets().LineAt(from);
             line < View()->LineCount() && View()->Offsets().LineStart(line) < to; ++line) {
            const std::int64_t start = View()->Offsets().LineStart(line);
            const QString whole = View()->Line(line) + u'\n';
            // Both are columns in this line: skip is where the wanted part begins, above 0 only in
            // the first line, and take is where it ends, which is why their difference is the
            // length.
            const auto skip = static_cast<qsizetype>(std::max<std::int64_t>(0, from - start));
            const auto take = static_cast<qsizetype>(std::min<std::int64_t>(whole.size(), to - start));
            text += whole.mid(skip, take - skip);
        }
        return text;
    }
    // Finds the piece that holds the offset, then asks for the piece holding the character just
    // before it. At the end of the text the range is empty and starts at the end, so this gives
    // the last piece.
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                             int* startOffset, int* endOffset) const override {
        int start = 0;
        int end = 0;
        textAtOffset(offset, boundaryType, &start, &end);
        if (start <= 0) {
            *startOffset = *endOffset = 0;
            return {};
        }
        return textAtOffset(start - 1, boundaryType, startOffset, endOffset);
    }
    // The counterpart of textBeforeOffset: the piece that starts where the one at the offset ends.
    // Without a later piece the range is empty and stands at the end of the text.
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType,
                            int* startOffset, int* endOffset) const override {
        int start = 0;
        int end = 0;
        textAtOffset(offset, boundaryType, &start, &end);
        // The second test guarantees progress: a range that did not reach past the offset would
        // keep a caller stepping forward on the same place.
        if (end >= characterCount() || end <= offset) {
            *startOffset = *endOffset = characterCount();
            return {};
        }
        return textAtOffset(end, boundaryType, startOffset, endOffset);
    }
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override {
        // The range is set before any early return, since textBeforeOffset and textAfterOffset
        // read it even when the text comes back empty.
        const int count = characterCount();
        *startOffset = *endOffset = std::clamp(offset, 0, count);
        if (offset < 0 || offset >= count)
            return {};
        if (boundaryType == QAccessible::NoBoundary) {
            *startOffset = 0;
            *endOffset = count;
            return text(0, count);
        }
        // A line is its text and its line break; words and sentences never
        // cross one, so they are looked for in the line that holds the offset.
        const LogTextOffsets& offsets = View()->Offsets();
        const std::size_t line = offsets.LineAt(offset);
        const int lineStart = Clamped(offsets.LineStart(line));
        // The next line's start is this line's end, so the break belongs to the line it closes.
        // For the last line this asks for the start one past it.
        const int lineEnd = Clamped(offsets.LineStart(line + 1));
        if (boundaryType == QAccessible::LineBoundary ||
            boundaryType == QAccessible::ParagraphBoundary) {
            *startOffset = lineStart;
            *endOffset = lineEnd;
            return View()->Line(line) + u'\n';
        }
        const QString whole = View()->Line(line) + u'\n';
        const int column = offset - lineStart;
        if (boundaryType == QAccessible::CharBoundary) {
            // Offsets count UTF-16 units, so a character outside the basic plane takes two, and
            // cutting it after the first would hand out half a character.
            const int size = whole.at(column).isHighSurrogate() && column + 1 < whole.size() ? 2 : 1;
            *startOffset = offset;
            *endOffset = offset + size;
            return whole.mid(column, size);
        }
        const auto kind = boundaryType == QAccessible::WordBoundary
                              ? QTextBoundaryFinder::Word
                              : QTextBoundaryFinder::Sentence;
        QTextBoundaryFinder finder(kind, whole);
        finder.setPosition(column);
        // At a boundary the piece starts at the column itself; otherwise it starts at the boundary
        // before. In "ab cd" column 1 gives "ab" (0 to 2), while column 2 is a boundary and gives
        // the space alone (2 to 3).
        const qsizetype from = finder.isAtBoundary() ? column : finder.toPreviousBoundary();
        // Looking back may have moved the finder, so the search forward starts from the column
        // again.
        finder.setPosition(column);
        qsizetype to = finder.toNextBoundary();
        // The finder answers -1 when no boundary lies ahead; the piece then runs to the line's
        // end. A negative from is likewise taken as 0 below.
        if (to < 0)
            to = whole.size();
        *startOffset = lineStart + static_cast<int>(std::max<qsizetype>(0, from));
        *endOffset = lineStart + static_cast<int>(to);
        return whole.mid(std::max<qsizetype>(0, from), to - std::max<qsizetype>(0, from));
    }
    int characterCount() const override { return Clamped(View()->Offsets().Length()); }

    // The view answers in viewport coordinates, the accessibility interface in screen coordinates;
    // offsetAtPoint converts the other way.
    QRect characterRect(int offset) const override {
        const QRect local = View()->CharacterRect(View()->PositionOf(offset));
        return QRect(View()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint& point) const override {
        const QPoint local = View()->viewport()->mapFromGlobal(point);
        // A point on the scroll bars or outside the view is over no character, and without this
        // check it could be answered with a nearby one.
        if (!View()->viewport()->rect().contains(local))
            return -1;
        return Clamped(View()->OffsetOf(View()->PositionAt(local)));
    }
    // Scrolls by whole lines: only the line of the start index counts, and the end index is
    // ignored.
    void scrollToSubstring(int startIndex, int) override {
        View()->ShowLine(View()->PositionOf(startIndex).Line);
    }
    QString attributes(int offset, int* startOffset, int* endOffset) const override {
        // One font and colour for the whole text: one run without attributes.
        Q_UNUSED(offset);
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }

private:
    LogView* View() const { return static_cast<LogView*>(widget()); }
};

// Qt asks with the object's own class name first and then with those of its base classes, until an
// interface is returned. That is why the QFrame case also compares the object's real class: a
// class merely derived from QFrame must not be taken for a panel. Qt owns the interface returned;
// null leaves the choice to its other factories.
QAccessibleInterface* WindowAccessibleFactory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    // The names are those of Qt's meta-objects, namespace included. Renaming or moving a class
    // without changing its string here still compiles, but the widget silently loses its
    // interface.
    if (className == QLatin1String("tallyvane::LogView"))
        return new LogViewAccessible(static_cast<LogView*>(widget));
    if (className == QLatin1String("tallyvane::SplitterBar"))
        return new SplitterAccessible(static_cast<SplitterBar*>(widget));
    if (className == QLatin1String("tallyvane::TMF"))
        return new ShownChildrenAccessible(widget, QAccessible::Window);
    // The panels: plain frames, the only ones the window has.
    if (className == QLatin1String("QFrame") &&
        qstrcmp(object->metaObject()->className(), "QFrame") == 0)
        return new ShownChildrenAccessible(widget, QAccessible::Pane);
    return nullptr;
}

} // namespace

void InstallWindowAccessibility() {
    // The initialiser of a static local runs once, even when two threads make the first call
    // together; the bool exists only to carry it.
    static const bool installed = [] {
        QAccessible::installFactory(WindowAccessibleFactory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace tallyvane
