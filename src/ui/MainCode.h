// SPDX-License-Identifier: MIT
#pragma once

#include "DesignScale.h"
#include "PrintedLog.h"
#include "UiModule.h"

#include <QWidget>

class QFrame;
class QLabel;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QSessionManager;

namespace tallyvane {

class CodePageEdit;
class LogListModel;
class LogView;
class SplitterBar;

// The main window. Its controls hold the log state for the whole run: the
// texts in the editors, the entries in the log view and the hidden list, both
// of which only look at the entries the log store read.
class TMF : public QWidget {
    Q_OBJECT
public:
    // Builds the controls with their initial texts, then runs FormCreate.
    explicit TMF(WindowRequest& request, QWidget* parent = nullptr);
    ~TMF() override;

    // The start-up outcome: its error in the error box, the read state in
    // the controls, and the caption of a window run.
    void FormCreate();
    // Asked by every close request: writes the log. When the write fails the
    // window stays open unless the user chooses to close without saving.
    void FormCloseQuery(bool& CanClose);
    void ReadLogClick();
    void WriteLogClick();
    void PrintButClick();
    void CopyButClick();

    void setVisible(bool visible) override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    QRect Design(int left, int top, int width, int height) const;
    QFont OwnFont(const QString& family, int designPixels, bool bold) const;
    void ShowLogState();
    void ShowEntries(const LogEntries* entries);
    // Takes the editors' texts into the state and writes the log; raises on failure.
    void WriteLogFromControls();
    void ShowError(const std::exception& error);
    bool AskCloseWithoutSaving();
    void SessionEndQuery(QSessionManager& manager);
    void ArrangeMainPan(int logDispWidth);

    WindowRequest& Request_;
    DesignScale Scale_;
    LogPrinter Printer_;
    bool Placed_ = false;
    // The session has ended: the program goes without another close query.
    bool SessionEnded_ = false;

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
    QListView* LogList = nullptr;
    QPushButton* CopyBut = nullptr;

private:
    LogListModel* LogListItems_ = nullptr;
};

// The window's icon, built into the module.
QIcon ProgramIcon();

} // namespace tallyvane
