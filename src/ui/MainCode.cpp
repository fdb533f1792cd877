// SPDX-License-Identifier: MIT
#include "MainCode.h"

#include "CodePageEdit.h"
#include "Composer.h"
#include "ErrorBox.h"
#include "Errors.h"
#include "LogListBox.h"
#include "LogListModel.h"
#include "LogView.h"
#include "ProgramInfo.h"
#include "RegionalFormats.h"
#include "SessionSignals.h"
#include "SplitterBar.h"
#include "WindowAccessibility.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResource>
#include <QScreen>
#include <QSessionManager>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <png.h>
#include <utility>

// Resources of a static library are registered by hand, outside any namespace.
static void RegisterWindowResources() {
    Q_INIT_RESOURCE(tallyvane_icons);
}

namespace tallyvane {

namespace {

// The format codes, two to a line; the memo shows the TABs at its own stops.
const char* const Legend = "1\tMessage 1\tS\tSpace\n"
                           "2\tMessage 2\tT\tTime\n"
                           "3\tMessage3\t\tD\tDate\n"
                           "N\tNum Loads\tt\tTab char\n"
                           "L\tLong day\t\tl\tShort day";

double ScreenDotsPerInch() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

// The one line the log view shows until the log is read.
LogEntries PlaceholderLines() {
    static constexpr std::string_view Text = "LogDisp\r\n";
    return LogEntries(ByteBuffer(Text), {0, Text.size()});
}

const LogEntries& Placeholder() {
    static const LogEntries lines = PlaceholderLines();
    return lines;
}

} // namespace

namespace {

// Decoded by libpng, as Qt's own PNG reader does it: Qt's image reader would
// first look through every image-format plugin installed, and load some.
QImage DecodeIcon() {
    RegisterWindowResources();
    const QResource resource(QStringLiteral(":/tallyvane/tallyvane.png"));
    const QByteArray bytes = resource.uncompressedData();
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, bytes.constData(),
                                         static_cast<std::size_t>(bytes.size())) == 0)
        return {};
    // QImage's ARGB32 is one 0xAARRGGBB word a pixel.
    image.format = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? PNG_FORMAT_BGRA : PNG_FORMAT_ARGB;
    QImage pixels(static_cast<int>(image.width), static_cast<int>(image.height),
                  QImage::Format_ARGB32);
    if (pixels.isNull() ||
        png_image_finish_read(&image, nullptr, pixels.bits(),
                              static_cast<png_int_32>(pixels.bytesPerLine()), nullptr) == 0) {
        png_image_free(&image);
        return {};
    }
    return pixels;
}

} // namespace

QIcon ProgramIcon() {
    static const QImage image = DecodeIcon();
    return QIcon(QPixmap::fromImage(image));
}

TMF::TMF(WindowStart start, std::unique_ptr<FirstRead> firstRead, QWidget* parent)
    : QWidget(parent), Start_(std::move(start)), FirstRead_(std::move(firstRead)),
      // The first read has loaded the formats already.
      Session_(Start_.LogPath,
               FirstRead_ ? FirstRead_->Formats()
                          : LoadRegionalFormats(Start_.TimeLocale, Start_.CodePage),
               Start_.ClockSource, Start_.LockWait),
      Scale_(DesignScale::ZeroHeight(DesignScale::WindowFont(ScreenDotsPerInch()))),
      Printer_(Start_.PrintModule) {
    setObjectName(QStringLiteral("MF"));
    setWindowTitle(QStringLiteral("MF"));
    InstallWindowAccessibility();
    CreateControls();
    NameControls();
    // Listening before the start-up, whose error box may already be where a
    // log-out finds the run.
    Signals_ = new SessionSignals(this);
    connect(Signals_, &SessionSignals::Arrived, this, &TMF::EndSession);
    FormCreate();
}

TMF::~TMF() {
    qApp->removeEventFilter(this);
}

QRect TMF::Design(int left, int top, int width, int height) const {
    return Scale_.Rect(left, top, width, height);
}

QFont TMF::OwnFont(const QString& family, int designPixels, bool bold) const {
    QFont font(family);
    font.setPixelSize(std::max(1, Scale_.Edge(designPixels)));
    font.setBold(bold);
    return font;
}

QPushButton* TMF::Button(const char* objectName, const char* text, QRect geometry,
                         void (TMF::*handler)(), bool shown) {
    auto* button = new QPushButton(QString::fromLatin1(text), this);
    button->setObjectName(QString::fromLatin1(objectName));
    button->setGeometry(geometry);
    if (shown) {
        // Enter clicks the focused button, as Space does; with the focus
        // elsewhere no button takes Enter, since the window is no dialog.
        button->setAutoDefault(true);
    } else {
        button->setFocusPolicy(Qt::NoFocus);
        button->hide();
    }
    connect(button, &QPushButton::clicked, this, handler);
    return button;
}

void TMF::CreateControls() {
    const int codePage = Start_.CodePage;
    setFont(DesignScale::WindowFont(ScreenDotsPerInch()));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(Design(0, 0, 468, 343).size());
    move(234, 216);
    setWindowIcon(ProgramIcon());

    const auto name = [](QWidget* widget, const char* objectName) {
        widget->setObjectName(QString::fromLatin1(objectName));
    };
    // Labels size themselves to their text, from the left edge the layout gives.
    const auto label = [&](QWidget* parent, const char* objectName, const char* text, int left,
                           int top) {
        auto* control = new QLabel(QString::fromLatin1(text), parent);
        name(control, objectName);
        control->move(Design(left, top, 0, 0).topLeft());
        control->adjustSize();
        return control;
    };
    const auto editor = [&](const char* objectName, QRect geometry) {
        auto* control = new CodePageEdit(QString::fromLatin1(objectName), codePage, Panel2);
        name(control, objectName);
        control->setGeometry(geometry);
        return control;
    };

    Label1 = label(this, "Label1", "Number of loads:", 8, 8);
    // Bound to the read and the write, but never shown, so never clicked.
    ReadLog = Button("ReadLog", "ReadLog", Design(136, 0, 75, 25), &TMF::ReadLogClick, false);
    WriteLog = Button("WriteLog", "WriteLog", Design(136, 24, 75, 25), &TMF::WriteLogClick, false);

    NumLoads = new CodePageEdit(QString(), codePage, this);
    name(NumLoads, "NumLoads");
    NumLoads->setGeometry(Design(8, 24, 121, 24));
    NumLoads->setReadOnly(true);
    NumLoads->setFocusPolicy(Qt::ClickFocus);

    MainPan = new QFrame(this);
    name(MainPan, "MainPan");
    MainPan->setGeometry(Design(8, 56, 457, 281));
    MainPan->setFrameStyle(QFrame::Panel | QFrame::Raised);
    MainPan->setLineWidth(1);

    Splitter1 = new SplitterBar(MainPan);
    name(Splitter1, "Splitter1");

    Panel2 = new QFrame(MainPan);
    name(Panel2, "Panel2");
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setLineWidth(1);

    Label2 = label(Panel2, "Label2", "Message 1", 248, 16);
    Label3 = label(Panel2, "Label3", "Message 2", 248, 48);
    Label4 = label(Panel2, "Label4", "Message 3", 248, 80);
    Label5 = label(Panel2, "Label5", "String format", 248, 112);
    Label6 = label(Panel2, "Label6", "String format options:", 8, 136);

    Mess1 = editor("Mess1", Design(8, 8, 225, 24));
    Mess2 = editor("Mess2", Design(8, 40, 225, 24));

    OrderDisp = new QPlainTextEdit(QString::fromLatin1(Legend), Panel2);
    name(OrderDisp, "OrderDisp");
    OrderDisp->setGeometry(Design(8, 160, 353, 113));
    OrderDisp->setReadOnly(true);
    OrderDisp->setFocusPolicy(Qt::ClickFocus);
    OrderDisp->setFont(OwnFont(QStringLiteral("Times New Roman"), 15, false));
    // A memo's default tab stops: every 32 dialog units, which are 8 average
    // character widths of its font.
    OrderDisp->setTabStopDistance(8 * QFontMetrics(OrderDisp->font()).averageCharWidth());
    OrderDisp->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    OrderDisp->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OrderDisp->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    Mess3 = editor("Mess3", Design(8, 72, 225, 24));
    StrFmt = editor("StrFmt", Design(8, 104, 225, 24));
    for (const auto& [control, text] : {std::pair{Mess1, &LogState::Mess1},
                                        std::pair{Mess2, &LogState::Mess2},
                                        std::pair{Mess3, &LogState::Mess3},
                                        std::pair{StrFmt, &LogState::StrFmt}}) {
        CodePageEdit* edit = control;
        std::string LogState::*field = text;
        connect(edit, &QLineEdit::textChanged, this, [this, edit, field] { TakeEdit(edit, field); });
    }

    LogDisp = new LogView(codePage, MainPan);
    name(LogDisp, "LogDisp");
    LogDisp->setFont(OwnFont(QStringLiteral("Courier New"), 17, true));
    LogDisp->SetEntries(&Placeholder());

    PrintBut = Button("PrintBut", "&Print", Design(384, 24, 75, 25), &TMF::PrintButClick, true);

    // The source of the write; it lies below the client area, out of sight.
    LogList = new LogListBox(this);
    name(LogList, "LogList");
    LogList->setGeometry(Design(9, 353, 448, 247));
    LogList->setFont(OwnFont(QStringLiteral("Courier New"), 17, true));
    LogList->setUniformItemSizes(true);
    LogList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LogListItems_ = new LogListModel(codePage, Scale_.Edge(20), LogList);
    LogList->setModel(LogListItems_);

    CopyBut = Button("CopyBut", "&Copy", Design(304, 24, 75, 25), &TMF::CopyButClick, true);

    ArrangeMainPan(Design(1, 1, 448, 279).width());
    connect(Splitter1, &SplitterBar::WidthChosen, this, &TMF::ArrangeMainPan);

    setTabOrder(Mess1, Mess2);
    setTabOrder(Mess2, Mess3);
    setTabOrder(Mess3, StrFmt);
    setTabOrder(StrFmt, LogDisp);
    setTabOrder(LogDisp, PrintBut);
    setTabOrder(PrintBut, LogList);
    setTabOrder(LogList, CopyBut);
    PrintBut->setFocus();

    connect(qApp, &QGuiApplication::commitDataRequest, this, &TMF::SessionEndQuery);
    qApp->installEventFilter(this);
}

void TMF::NameControls() {
    // Each label names the control it stands beside, for screen readers.
    Label1->setBuddy(NumLoads);
    Label2->setBuddy(Mess1);
    Label3->setBuddy(Mess2);
    Label4->setBuddy(Mess3);
    Label5->setBuddy(StrFmt);
    Label6->setBuddy(OrderDisp);
    // The controls no label stands beside.
    MainPan->setAccessibleName(QStringLiteral("Log and settings"));
    Splitter1->setAccessibleName(QStringLiteral("Splitter"));
    Panel2->setAccessibleName(QStringLiteral("Settings"));
    LogDisp->setAccessibleName(QStringLiteral("Log"));
    LogList->setAccessibleName(QStringLiteral("Log entries"));
}

void TMF::ArrangeMainPan(int logDispWidth) {
    // Left-aligned log view and bar, the settings panel in what is left.
    const QRect inside = MainPan->contentsRect();
    const int barWidth = Design(449, 1, 5, 279).width();
    LogDisp->setGeometry(inside.left(), inside.top(), logDispWidth, inside.height());
    Splitter1->setGeometry(inside.left() + logDispWidth, inside.top(), barWidth, inside.height());
    const int panelLeft = Splitter1->geometry().right() + 1;
    Panel2->setGeometry(panelLeft, inside.top(), std::max(0, inside.right() + 1 - panelLeft),
                        inside.height());
}

template <typename Work> bool TMF::Guard(Work&& work) {
    try {
        std::forward<Work>(work)();
        return true;
    } catch (const std::exception& error) {
        ShowError(error);
        return false;
    }
}

void TMF::FormCreate() {
    if (Start_.StartUpError) {
        StartUpFailure_ = *Start_.StartUpError;
        ShowErrorBox(nullptr, *Start_.StartUpError, Start_.CodePage);
    }
    // The read empties the entries before anything can fail.
    ShowEntries(nullptr);
    // A read that failed in the program leaves the initial texts, and a log
    // that was never read is never written over.
    if (Start_.StartUpError && !Start_.ReadCompleted)
        return;
    bool started = true;
    try {
        if (FirstRead_) {
            TakeFirstRead();
        } else {
            Session_.EnsureLogFile();
            ReadLogState();
        }
    } catch (const std::exception& error) {
        // Kept for an end of the session, which then has nothing to write.
        StartUpFailure_ = MessageOf(error);
        ShowError(error);
        started = false;
    }
    if (started && !Start_.StartUpError)
        setWindowTitle(QString::fromStdString(ProgCaption()));
}

void TMF::ShowEntries(const LogEntries* entries) {
    LogDisp->SetEntries(entries);
    LogListItems_->SetEntries(entries);
}

void TMF::ShowLogState() {
    const LogState& state = State_;
    NumLoads->SetBytes(state.NumLoads);
    StrFmt->SetBytes(state.StrFmt);
    Mess1->SetBytes(state.Mess1);
    Mess2->SetBytes(state.Mess2);
    Mess3->SetBytes(state.Mess3);
    ShowEntries(&state.Entries);
}

void TMF::ReadLogState() {
    // The views must let go of the entries before the read replaces them.
    ShowEntries(nullptr);
    {
        const std::lock_guard<std::mutex> writing(WriteLock_);
        Session_.ReadLog(State_, false);
        ReadSucceeded_ = true;
    }
    ShowLogState();
}

void TMF::TakeFirstRead() {
    FirstRead::Result read = std::exchange(FirstRead_, nullptr)->Take();
    {
        const std::lock_guard<std::mutex> writing(WriteLock_);
        Session_ = std::move(read.Session);
        State_ = std::move(read.State);
        ReadSucceeded_ = true;
    }
    ShowLogState();
}

void TMF::ReadLogClick() {
    Guard([this] { ReadLogState(); });
}

void TMF::WriteLogFromControls() {
    const std::lock_guard<std::mutex> writing(WriteLock_);
    State_.NumLoads = NumLoads->Bytes();
    State_.StrFmt = StrFmt->Bytes();
    State_.Mess1 = Mess1->Bytes();
    State_.Mess2 = Mess2->Bytes();
    State_.Mess3 = Mess3->Bytes();
    Session_.WriteLog(State_);
    Saved_ = true;
}

void TMF::TakeEdit(CodePageEdit* editor, std::string LogState::*text) {
    const std::lock_guard<std::mutex> writing(WriteLock_);
    State_.*text = editor->Bytes();
    Saved_ = false;
}

int TMF::WriteBeforeEnd(std::string& message) noexcept {
    const std::lock_guard<std::mutex> writing(WriteLock_);
    if (!ReadSucceeded_) {
        // A log that was never read is never written over: this run did not count.
        message = StartUpFailure_;
        return 1;
    }
    // Written by the session's own query, and not edited since.
    if (Saved_)
        return 0;
    try {
        Session_.WriteLog(State_);
        Saved_ = true;
        return 0;
    } catch (const std::exception& error) {
        message = MessageOf(error);
        return 1;
    } catch (...) {
        message = "Unknown error";
        return 1;
    }
}

void TMF::EndSession() {
    // A second signal waits in the kernel; one that comes while an error box
    // of this end is open is not read either.
    if (EndStatus_)
        return;
    Signals_->Stop();
    std::string message;
    const int status = WriteBeforeEnd(message);
    if (status != 0) {
        const std::string line = StandardErrorLine(message);
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
    SessionEnded_ = true;
    EndStatus_ = status;
    // Every loop ends, an open box's too, and the run with them.
    QCoreApplication::exit(status);
}

void TMF::WriteLogClick() {
    Guard([this] { WriteLogFromControls(); });
}

void TMF::FormCloseQuery(bool& CanClose) {
    // A run whose read failed holds no log worth writing over the stored one.
    if (!ReadSucceeded_)
        return;
    try {
        WriteLogFromControls();
    } catch (const std::exception& error) {
        ShowError(error);
        // A log that can never be written must not keep the window open for good.
        CanClose = AskCloseWithoutSaving();
    }
}

bool TMF::AskCloseWithoutSaving() {
    QMessageBox question(QMessageBox::Question, QString::fromUtf8(ProgName),
                         QStringLiteral("Close without saving the log?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setObjectName(QStringLiteral("CloseQuestion"));
    question.setDefaultButton(QMessageBox::No);
    return question.exec() == QMessageBox::Yes;
}

void TMF::SessionEndQuery(QSessionManager& manager) {
    if (!ReadSucceeded_)
        return;
    try {
        WriteLogFromControls();
    } catch (const std::exception& error) {
        // The interaction stays open until the query returns: its end then
        // tells the manager to call the shutdown off.
        manager.cancel();
        if (manager.allowsInteraction())
            ShowError(error);
    }
}

void TMF::PrintButClick() {
    Guard([this] {
        const LocalDateTime today = Session_.ClockSource()();
        const std::string dateText =
            DateText(Session_.Formats(), today.Year, today.Month, today.Day);
        Printer_.Print(this, State_, dateText, Start_.CodePage);
    });
}

void TMF::CopyButClick() {
    Guard([this] {
        LogDisp->SelectAll();
        LogDisp->Copy();
    });
}

void TMF::ShowError(const std::exception& error) {
    // Over the window once it is shown; before that, as the start-up's box.
    ShowErrorBox(isVisible() ? this : nullptr, MessageOf(error), Start_.CodePage);
}

void TMF::setVisible(bool visible) {
    if (visible && !Placed_) {
        Placed_ = true;
        Centre();
        // A window manager adds its frame only as the window is mapped; the
        // window is centred again by its outer size once it is on screen.
        winId();
        windowHandle()->installEventFilter(this);
    }
    QWidget::setVisible(visible);
}

void TMF::Centre() {
    // On the primary screen, by the outer size, never above or left of it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QSize outer = frameGeometry().size();
        const QRect area = screen->geometry();
        move(area.left() + std::max(0, (area.width() - outer.width()) / 2),
             area.top() + std::max(0, (area.height() - outer.height()) / 2));
    }
}

void TMF::closeEvent(QCloseEvent* event) {
    // The session's own query has written the log already; it is not written again.
    if (SessionEnded_) {
        event->accept();
        return;
    }
    bool canClose = true;
    FormCloseQuery(canClose);
    event->setAccepted(canClose);
}

bool TMF::eventFilter(QObject* watched, QEvent* event) {
    if (watched == windowHandle() && event->type() == QEvent::Expose && !FrameCentred_ &&
        windowHandle()->isExposed()) {
        FrameCentred_ = true;
        Centre();
    }
    // A session manager that ends the session sends the application a Quit.
    if (watched == qApp && event->type() == QEvent::Quit)
        SessionEnded_ = true;
    if (watched == qApp && event->type() == QEvent::LocaleChange) {
        // Only the settings a change may alter are read again; the names stay.
        Guard([this] {
            RefreshRegionalFormats(Session_.Formats(), Start_.TimeLocale, Start_.CodePage);
        });
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tallyvane
