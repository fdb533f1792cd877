// SPDX-License-Identifier: MIT
#pragma once

#include "DesignScale.h"
#include "LogSession.h"
#include "LogState.h"
#include "PrintedLog.h"
#include "WindowStart.h"

#include <QWidget>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class QFrame;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QSessionManager;

namespace tallyvane {

class CodePageEdit;
class LogListBox;
class LogListModel;
class LogView;
class SessionSignals;
class SplitterBar;

// The main window. Its controls hold the log state for the whole run: the
// texts in the editors, the entries in the log view and the hidden list, both
// of which only look at the entries the log store read.
class TMF : public QWidget {
    Q_OBJECT
public:
    // Builds the controls with their initial texts, then runs FormCreate,
    // which takes the log from `firstRead` when one was begun.
    explicit TMF(WindowStart start, std::unique_ptr<FirstRead> firstRead = nullptr,
                 QWidget* parent = nullptr);
    ~TMF() override;

    // The start-up sequence of a window run: ensures and reads the log into
    // the controls and sets the caption. After a silent run's failed start-up
    // it shows that error first, and the caption stays "MF".
    void FormCreate();
    // Asked by every close request: writes the log. When the write fails the
    // window stays open unless the user chooses to close without saving.
    void FormCloseQuery(bool& CanClose);
    void ReadLogClick();
    void WriteLogClick();
    void PrintButClick();
    void CopyButClick();

    void setVisible(bool visible) override;

    // The end of the session by a signal: the close write, without a
    // question, then the end of every event loop with the status 0, or 1
    // when the write failed (its message is then on standard error).
    void EndSession();
    // Set once EndSession has run: the run's exit status.
    std::optional<int> EndStatus() const noexcept { return EndStatus_; }
    // The write when the display has gone, from whatever thread Qt ends the
    // process on: the log store only, nothing of Qt. It waits for a write
    // under way and writes nothing when that one, or an earlier one, holds
    // every edit. Returns the exit status; with 1, the message.
    int WriteBeforeEnd(std::string& message) noexcept;

    // The log of this run, which the window holds for the whole run.
    LogSession& Session() noexcept { return Session_; }
    const LogState& State() const noexcept { return State_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    // A button at `geometry` whose click runs `handler`; one not `shown`
    // never takes the focus.
    QPushButton* Button(const char* objectName, const char* text, QRect geometry,
                        void (TMF::*handler)(), bool shown);
    void NameControls();
    QRect Design(int left, int top, int width, int height) const;
    QFont OwnFont(const QString& family, int designPixels, bool bold) const;
    void ShowLogState();
    void ShowEntries(const LogEntries* entries);
    // Takes the editors' texts into the state and writes the log; raises on failure.
    void WriteLogFromControls();
    // Keeps the state up to date with an editor, for a write without Qt.
    void TakeEdit(CodePageEdit* editor, std::string LogState::*text);
    // Runs a handler's work; an error that leaves it is shown in the error
    // box. True when the work ran to its end.
    template <typename Work> bool Guard(Work&& work);
    void ShowError(const std::exception& error);
    void ReadLogState();
    void TakeFirstRead();
    bool AskCloseWithoutSaving();
    void SessionEndQuery(QSessionManager& manager);
    void ArrangeMainPan(int logDispWidth);
    void Centre();

    WindowStart Start_;
    std::unique_ptr<FirstRead> FirstRead_;
    LogSession Session_;
    LogState State_;
    // A close writes the log only after a whole read.
    bool ReadSucceeded_ = false;
    DesignScale Scale_;
    LogPrinter Printer_;
    bool Placed_ = false;
    bool FrameCentred_ = false;
    // The session has ended: the program goes without another close query.
    bool SessionEnded_ = false;
    SessionSignals* Signals_ = nullptr;
    // Guards the state and the log against the write at the display's end,
    // which may come on another thread.
    std::mutex WriteLock_;
    // The last write holds every edit.
    bool Saved_ = false;
    // Why the start-up did not read the log, for a session that ends then.
    std::string StartUpFailure_;
    std::optional<int> EndStatus_;

public:
    // The controls, in the order the layout creates them.
    QLabel* Label1 = nullptr;
    QPushButton* ReadLog = nullptr;
    QPushButton* WriteLog = nullptr;
    CodePageEdit* NumLoads = nullptr;
    QFrame* MainPan = nullptr;
    SplitterBar* Splitter1 = nullptr;
    QFrame* Panel2 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    CodePageEdit* Mess1 = nullptr;
    CodePageEdit* Mess2 = nullptr;
    QPlainTextEdit* OrderDisp = nullptr;
    CodePageEdit* Mess3 = nullptr;
    CodePageEdit* StrFmt = nullptr;
    LogView* LogDisp = nullptr;
    QPushButton* PrintBut = nullptr;
    LogListBox* LogList = nullptr;
    QPushButton* CopyBut = nullptr;

private:
    LogListModel* LogListItems_ = nullptr;
};

// The window's icon, built into the module.
QIcon ProgramIcon();

} // namespace tallyvane
