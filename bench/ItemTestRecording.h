#pragma once

// "Записать тест…": a person answers the chosen library's item with the
// window's inputs while `itembench record` watches, and the item test file
// it writes is saved where the user chose. The recording runs as that
// command, so that the bench and the command line write the same file.

#include <QString>

#include <functional>

class QWidget;
struct RunInputs;

// program: itembench (the bench itself, or what the tests name). log is
// told of the file written. Returns whether a file was saved.
bool recordItemTest(QWidget *window, const QString &program, const RunInputs &inputs,
                    const std::function<void(const QString &line)> &log);
