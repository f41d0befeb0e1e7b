#pragma once

class QWidget;

// SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C in the terminal, a logout)
// end a library run in progress with its host, close window as the user
// would, which saves the settings, and end the event loops with status 0.
// A signal this process was started with ignored (nohup, a background job)
// stays ignored. Returns false when the handlers could not be set up; the
// signals then keep their default action.
bool closeOnTerminationSignals(QWidget *window);
