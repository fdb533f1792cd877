// SPDX-License-Identifier: MIT
#pragma once

#include "Handles.h"

#include <QObject>

class QSocketNotifier;

namespace tallyvane {

// SIGTERM, SIGHUP and SIGINT as an event of the window's loop. The program
// holds these signals back in every thread, so they wait in the kernel until
// the loop reads them from a signalfd: nothing runs in a signal handler, and
// a signal that comes while Arrived's work runs waits until it is done.
class SessionSignals : public QObject {
    Q_OBJECT
public:
    explicit SessionSignals(QObject* parent = nullptr);

    // Stops listening; what comes later stays unread.
    void Stop();

signals:
    void Arrived(int signalNumber);

private:
    void ReadSignals();

    FileDescriptor Signals_;
    QSocketNotifier* Notifier_ = nullptr;
};

} // namespace tallyvane
