// SPDX-License-Identifier: MIT
#include "SessionSignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/signalfd.h>
#include <unistd.h>

namespace tallyvane {

SessionSignals::SessionSignals(QObject* parent) : QObject(parent) {
    sigset_t watched;
    sigemptyset(&watched);
    for (const int signal : {SIGTERM, SIGHUP, SIGINT})
        sigaddset(&watched, signal);
    // A signalfd delivers only signals that are blocked, so the mask must already be in place.
    // SFD_NONBLOCK keeps a read with nothing pending from stalling the window's loop.
    Signals_.Reset(::signalfd(-1, &watched, SFD_NONBLOCK | SFD_CLOEXEC));
    if (!Signals_.Valid())
        return; // the signals keep their default action: the run ends unwritten
    Notifier_ = new QSocketNotifier(Signals_.Get(), QSocketNotifier::Read, this);
    connect(Notifier_, &QSocketNotifier::activated, this, &SessionSignals::ReadSignals);
}

void SessionSignals::Stop() {
    if (Notifier_ != nullptr)
        Notifier_->setEnabled(false);
}

void SessionSignals::ReadSignals() {
    signalfd_siginfo info{};
    // Takes one signal per activation; the descriptor stays readable while others wait, so the
    // notifier fires again. A failed or short read emits nothing.
    if (::read(Signals_.Get(), &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return;
    emit Arrived(static_cast<int>(info.ssi_signo));
}

} // namespace tallyvane
