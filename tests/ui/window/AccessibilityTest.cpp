// SPDX-License-Identifier: MIT
#include "WindowFixture.h"

#include "LogTextOffsets.h"
#include "LogView.h"
#include "SplitterBar.h"

#include <QAccessible>
#include <QApplication>
#include <QPushButton>
#include <QTest>

namespace tallyvane {
namespace {

using AccessibilityTest = WindowTest;

// Checks what a screen reader would get from the main window: the tree of named controls, the
// log's text with its caret, selection and scrolling, and the splitter's value. The window tests
// first prepare a log, then open the window, find a widget by name and read its accessible
// interface through this function. A missing interface is recorded as a failure but still returned
// as null, so callers that go on to use it check it or rely on it being there. What the interface
// reports is compared with the widget's own state, in both directions where a value can also be
// set. The last test needs no window and checks which code pages map one byte to one character.
QAccessibleInterface* Accessible(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    EXPECT_NE(accessible, nullptr);
    return accessible;
}

// One expected control with its children in the order the interface must list them. With
// LookInside false only the role and name are compared, and the children are left unchecked.
struct Node {
    QAccessible::Role Role;
    const char* Name;
    std::vector<Node> Children;
    bool LookInside = true;
};

// Walks the real and the expected tree together, depth first. A failed ASSERT leaves only the
// current call, so the siblings of a wrong node are still compared. The path in the trace names
// the branch that failed.
void ExpectTree(QAccessibleInterface* accessible, const Node& expected, const QString& path) {
    SCOPED_TRACE(path.toStdString());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), expected.Role);
    EXPECT_EQ(accessible->text(QAccessible::Name), QString::fromUtf8(expected.Name));
    if (!expected.LookInside)
        return;
    // Must stop here on a mismatch, since the loop below indexes the expected children by the real
    // count.
    ASSERT_EQ(accessible->childCount(), static_cast<int>(expected.Children.size()));
    for (int index = 0; index < accessible->childCount(); ++index) {
        QAccessibleInterface* child = accessible->child(index);
        // The links must agree both ways: the parent finds the child at its index, and the child
        // names that same parent.
        EXPECT_EQ(accessible->indexOfChild(child), index);
        EXPECT_EQ(child->parent(), accessible);
        ExpectTree(child, expected.Children[static_cast<std::size_t>(index)],
                   path + u'/' + QString::fromUtf8(expected.Children[static_cast<std::size_t>(index)].Name));
    }
}

TEST_F(AccessibilityTest, EveryShownControlIsNamedAndTheHiddenButtonsAreLeftOut) {
    PrepareStart();
    TMF& window = OpenWindow();
    using R = QAccessible::Role;
    // Child counts are compared exactly, so a hidden button that showed up anywhere in the
    // inspected part of the tree would fail the test even though it is not listed here.
    const Node tree{R::Window, "Tallyvane v1.1", {
        {R::StaticText, "Number of loads:", {}},
        {R::EditableText, "Number of loads:", {}},
        {R::Pane, "Log and settings", {
            {R::Separator, "Splitter", {}},
            {R::Pane, "Settings", {
                {R::StaticText, "Message 1", {}},
                {R::StaticText, "Message 2", {}},
                {R::StaticText, "Message 3", {}},
                {R::StaticText, "String format", {}},
                {R::StaticText, "String format options:", {}},
                {R::EditableText, "Message 1", {}},
                {R::EditableText, "Message 2", {}},
                {R::EditableText, "String format options:", {}, false},
                {R::EditableText, "Message 3", {}},
                {R::EditableText, "String format", {}},
            }},
            {R::EditableText, "Log", {}},
        }},
        {R::Button, "Print", {}},
        {R::List, "Log entries", {}, false},
        {R::Button, "Copy", {}},
    }};
    ExpectTree(Accessible(&window), tree, QStringLiteral("MF"));

    // Labels are the buddies of their editors: the relation goes both ways.
    QAccessibleInterface* mess1 = Accessible(Find<QWidget>("Mess1"));
    // Each relation is a pair of an interface and its kind; the first half must be the label
    // widget itself.
    const auto labels = mess1->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.first().first->object(), Find<QObject>("Label2"));

    // The legend reads as its five lines.
    QAccessibleInterface* legend = Accessible(Find<QWidget>("OrderDisp"));
    ASSERT_NE(legend->textInterface(), nullptr);
    EXPECT_TRUE(legend->textInterface()->text(0, legend->textInterface()->characterCount())
                    .startsWith(QStringLiteral("1\tMessage 1\tS\tSpace")));

    // A drag shows the splitter's track bar; it is announced only meanwhile.
    auto* bar = Find<QWidget>("Splitter1");
    SendMouse(bar, QEvent::MouseButtonPress, {2, 100}, Qt::LeftButton, Qt::LeftButton);
    // The three children at rest match the splitter, settings and log in the tree's inner pane;
    // the press adds the track bar as a fourth and the release takes it away again.
    EXPECT_EQ(Accessible(Find<QWidget>("MainPan"))->childCount(), 4);
    SendMouse(bar, QEvent::MouseButtonRelease, {2, 100}, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(Accessible(Find<QWidget>("MainPan"))->childCount(), 3);
}

struct TextCase {
    const char* What;
    int CodePage;
    std::string_view Entries; // each ended by CR LF
    // One expected text for each entry. Where the exact text depends on the C library, the strings
    // stay empty and just their number counts.
    std::vector<QString> Lines;
};

TEST_F(AccessibilityTest, LogViewReadsAsOneTextLineByLine) {
    // The cases differ in how bytes become characters. In the double-byte one the first line is 7
    // bytes but 5 characters, so offsets counted in bytes would be wrong there.
    const TextCase cases[] = {
        {"single-byte", 1252, "first\tcolumn\r\ncaf\xe9\r\n\r\nodd \x81 byte\r\n",
         {QStringLiteral("first\tcolumn"), QStringLiteral("caf\u00e9"), QString(),
          QStringLiteral("odd \u0081 byte")}},
        {"double-byte", 932, "\x82\xa0\x82\xa2 ab\r\nplain\r\n\x93\xfa\x96\x7b\r\n",
         {QStringLiteral("\u3042\u3044 ab"), QStringLiteral("plain"),
          QStringLiteral("\u65e5\u672c")}},
        {"joined accents", 1258, "A\xec\r\nVi\xd2t\r\n",
         {QString(), QString()}},
    };
    for (const TextCase& text : cases) {
        SCOPED_TRACE(text.What);
        // The window of the previous case has to go before the next log is prepared.
        Window.reset();
        // The literals are split after each \x87 because a hex escape takes in every hex digit
        // that follows, and a, b and c are hex digits.
        PrepareStart(std::string("4\r\nDtT\x87" "a\x87" "b\x87" "c\r\n") + std::string(text.Entries),
                    text.CodePage);
        OpenWindow();
        auto* view = Find<LogView>("LogDisp");
        QAccessibleTextInterface* reader = Accessible(view)->textInterface();
        ASSERT_NE(reader, nullptr);

        // What the view itself shows decides the expected text.
        QString whole;
        // Offset of each line's first character in the joined text, where a line break counts as
        // one character. For the single-byte case the starts are 0, 13, 18 and 19, and the whole
        // text is 30 long.
        std::vector<int> starts;
        for (std::size_t line = 0; line < view->LineCount(); ++line) {
            starts.push_back(static_cast<int>(whole.size()));
            whole += view->Line(line) + u'\n';
        }
        ASSERT_EQ(view->LineCount(), text.Lines.size());
        if (text.CodePage != 1258) { // glibc decides how it joins the accents
            for (std::size_t line = 0; line < text.Lines.size(); ++line)
                EXPECT_EQ(view->Line(line), text.Lines[line]);
        }
        EXPECT_EQ(reader->characterCount(), whole.size());
        EXPECT_EQ(reader->text(0, reader->characterCount()), whole);
        // The end offset is exclusive, so a text of 30 gives text(2, 29), which is 27 characters,
        // the same as mid(2, 27).
        EXPECT_EQ(reader->text(2, static_cast<int>(whole.size()) - 1),
                  whole.mid(2, whole.size() - 3));
        for (std::size_t line = 0; line < starts.size(); ++line) {
            SCOPED_TRACE(line);
            const int start = starts[line];
            const int end = start + static_cast<int>(view->Line(line).size()) + 1;
            // The first character and the line break itself must both give the same line. For an
            // empty line the two offsets are one and the same.
            for (int offset : {start, end - 1}) {
                int from = -1;
                int to = -1;
                EXPECT_EQ(reader->textAtOffset(offset, QAccessible::LineBoundary, &from, &to),
                          view->Line(line) + u'\n');
                EXPECT_EQ(std::pair(from, to), std::pair(start, end));
            }
            int from = -1;
            int to = -1;
            // The neighbours of a line are whole lines too, break included; past either end of the
            // text the answer is empty.
            const QString after = reader->textAfterOffset(start, QAccessible::LineBoundary, &from, &to);
            if (line + 1 < starts.size())
                EXPECT_EQ(after, view->Line(line + 1) + u'\n');
            else
                EXPECT_TRUE(after.isEmpty());
            const QString before = reader->textBeforeOffset(start, QAccessible::LineBoundary, &from, &to);
            if (line > 0)
                EXPECT_EQ(before, view->Line(line - 1) + u'\n');
            else
                EXPECT_TRUE(before.isEmpty());
        }
        int from = -1;
        int to = -1;
        EXPECT_EQ(reader->textAtOffset(1, QAccessible::CharBoundary, &from, &to), whole.mid(1, 1));
        // The last line ends with a break as well, so the offset after it stands on an empty line.
        EXPECT_TRUE(reader->textAtOffset(reader->characterCount(), QAccessible::LineBoundary, &from, &to).isEmpty());
    }
}

TEST_F(AccessibilityTest, CaretAndSelectionAreTheViewsOwn) {
    PrepareStart("3\r\nDtT\x87" "a\x87" "b\x87" "c\r\nfirst\r\nsecond\r\nthird\r\n");
    OpenWindow();
    auto* view = Find<LogView>("LogDisp");
    QAccessibleTextInterface* reader = Accessible(view)->textInterface();
    EXPECT_EQ(reader->cursorPosition(), 0);
    EXPECT_EQ(reader->selectionCount(), 0);

    // Chosen through the interface, seen in the view: "cond\nth".
    reader->setSelection(0, 8, 15);
    // The view gives its selection with CR LF, while the interface counts each break as one
    // character, so these 8 characters span only 7 offsets.
    EXPECT_EQ(view->SelectedText(), QStringLiteral("cond\r\nth"));
    int from = -1;
    int to = -1;
    reader->selection(0, &from, &to);
    EXPECT_EQ(std::pair(from, to), std::pair(8, 15));
    EXPECT_EQ(reader->cursorPosition(), 15);
    reader->removeSelection(0);
    EXPECT_EQ(reader->selectionCount(), 0);

    // Moved by the keyboard, seen through the interface.
    view->setFocus();
    // Ctrl+Home goes to 0, Down to the start of "second" at 6, and Shift+End selects up to 12,
    // just before the line break.
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(reader->cursorPosition(), 12);
    reader->selection(0, &from, &to);
    EXPECT_EQ(std::pair(from, to), std::pair(6, 12));

    // The whole text selected ends at the empty line after the last.
    view->SelectAll();
    reader->selection(0, &from, &to);
    // The three lines take 6, 7 and 6 characters with their breaks, so the selection runs from 0
    // to 19.
    EXPECT_EQ(std::pair(from, to), std::pair(0, reader->characterCount()));
}

TEST_F(AccessibilityTest, VisibleRangeFollowsTheScrolledView) {
    std::string log = "1\r\nDtT\x87" "a\x87" "b\x87" "c\r\n";
    for (int line = 0; line < 200; ++line)
        log += "line " + std::to_string(line) + "\r\n";
    PrepareStart(log);
    OpenWindow();
    auto* view = Find<LogView>("LogDisp");
    QAccessibleTextInterface* reader = Accessible(view)->textInterface();
    // The interface works in screen coordinates, so points inside the viewport are mapped to
    // global ones first.
    const QPoint topLeft = view->viewport()->mapToGlobal(QPoint(3, 3));
    EXPECT_EQ(reader->offsetAtPoint(topLeft), 0);

    const int line150 = static_cast<int>(view->OffsetOf({150, 0}));
    reader->scrollToSubstring(line150, line150 + 3);
    const QRect shown = reader->characterRect(line150);
    const QRect viewport(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    EXPECT_TRUE(viewport.contains(shown)) << shown.y() << " in " << viewport.y() << "+" << viewport.height();
    int from = -1;
    int to = -1;
    // The same screen point as before now has to fall on the line the view itself reports as its
    // top one.
    const int top = reader->offsetAtPoint(topLeft);
    EXPECT_EQ(reader->textAtOffset(top, QAccessible::LineBoundary, &from, &to),
              view->Line(view->TopLine()) + u'\n');
    EXPECT_GT(view->TopLine(), 100u);
    // A point beyond the viewport's corner belongs to no character.
    EXPECT_EQ(reader->offsetAtPoint(viewport.bottomRight() + QPoint(5, 5)), -1);
}

TEST_F(AccessibilityTest, SplitterTakesArrowKeysAndAValueButNoTab) {
    PrepareStart();
    TMF& window = OpenWindow();
    auto* bar = Find<SplitterBar>("Splitter1");
    auto* logDisp = Find<QWidget>("LogDisp");
    QAccessibleValueInterface* value = Accessible(bar)->valueInterface();
    ASSERT_NE(value, nullptr);
    // The opening layout is 448 wide, one more than the largest value, so the key checks below
    // start from an explicit 447.
    EXPECT_EQ(value->currentValue().toInt(), 448);
    EXPECT_EQ(value->minimumValue().toInt(), 5);
    EXPECT_EQ(value->maximumValue().toInt(), 447);

    // Tab never stops on the bar.
    window.PrintBut->setFocus();
    for (int press = 0; press < 12; ++press) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), bar);
    }

    const struct {
        Qt::Key Key;
        int Width;
    } keys[] = {{Qt::Key_Left, 447 - SplitterBar::KeyStep}, {Qt::Key_Home, 5},
                {Qt::Key_Left, 5}, {Qt::Key_Right, 5 + SplitterBar::KeyStep},
                {Qt::Key_End, 447}, {Qt::Key_Right, 447}};
    // The bar still takes the focus when asked directly, which the key presses need.
    bar->setFocus();
    value->setCurrentValue(447);
    for (const auto& key : keys) {
        QTest::keyClick(bar, key.Key);
        EXPECT_EQ(logDisp->width(), key.Width) << key.Key;
        // The bar's x is always the log's width plus one: a width of 447 puts it at 448.
        EXPECT_EQ(bar->x(), 1 + key.Width);
        EXPECT_EQ(value->currentValue().toInt(), key.Width);
    }
    // A value beyond the maximum is brought back to it.
    value->setCurrentValue(100000);
    EXPECT_EQ(logDisp->width(), 447);
}

// Code pages 932, 936, 949 and 950 have two-byte characters. 1258 is single-byte, but its
// combining accents can join the letter before them, so it counts as false too.
TEST(LogTextOffsetsTest, CodePagesWhereEveryByteIsOneCharacter) {
    const struct {
        int CodePage;
        bool OneUnit;
    } cases[] = {{1252, true}, {1250, true}, {1251, true}, {1253, true}, {874, true},
                 {932, false}, {936, false}, {949, false}, {950, false}, {1258, false}};
    for (const auto& page : cases)
        EXPECT_EQ(LogTextOffsets::OneUnitPerByte(page.CodePage), page.OneUnit) << page.CodePage;
}

} // namespace
} // namespace tallyvane
