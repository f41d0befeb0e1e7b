#pragma once

#include <QObject>
#include <QString>

// A termination signal (SIGTERM, SIGINT, SIGHUP) as a request to stop what
// is in progress. The signal handler only records the signal and writes a
// self-pipe; every wait of an item host session sees the record at its
// next tick and ends its host, no new host is started, and requested() is
// emitted on the thread that caught the signals, for whoever ends the
// program (the bench window closes, a command writes what it has).
class Cancellation : public QObject {
    Q_OBJECT

public:
    static Cancellation &instance();

    // From now on SIGTERM, SIGINT and SIGHUP request cancellation instead of
    // ending the process. A signal this process was started with ignored
    // (nohup, a background job) stays ignored. Needs the application object.
    // False when the handlers could not be set up; the signals then keep
    // their default action.
    bool catchTerminationSignals();

    // The signal that asked to stop; 0 while nothing did. Any thread.
    static int signalNumber();
    static bool isRequested() { return signalNumber() != 0; }

    // Requests cancellation as signalNumber would (the first request wins).
    void request(int signalNumber);

    // The exit status of a command stopped by signalNumber, as a shell
    // gives it: 128 + the signal's number.
    static int exitStatusFor(int signalNumber) { return 128 + signalNumber; }

    // "SIGTERM"; "signal N" for a number without a name.
    static QString signalName(int signalNumber);

signals:
    // Once, on the GUI thread, after the first request.
    void requested(int signalNumber);

private:
    Cancellation() = default;
    void announce();
    bool announced_ = false;
};
