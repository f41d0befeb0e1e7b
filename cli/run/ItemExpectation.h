#pragma once

// What an item test expects of a run, checked on the values the getters
// gave once the window ended:
//
//   GetMyResult = 1                 an integer getter, or PrepareAndShowModal
//   GetMyEntAnswer = "42"           a text getter, the whole text
//   GetMyEntAnswer != ""            not that value
//   GetMyQuestion ~ "2+2"           a text getter's text holds it

#include "IsolatedRun.h"

#include <QString>

#include <cstdint>
#include <optional>

struct ItemExpectation {
    enum class Op { Equals, NotEquals, Contains };
    QString text;  // as given
    QString getter; // GetMyResult, ..., or PrepareAndShowModal
    Op op = Op::Equals;
    bool isText = false;
    QString textValue;
    std::int32_t intValue = 0;
};

// nullopt with error filled ("GetMyScore is no getter: ...") when text is
// not an expectation.
std::optional<ItemExpectation> parseItemExpectation(const QString &text, QString *error);

struct ExpectationCheck {
    bool met = false;
    QString expected; // "1", "\"42\"", "a text holding \"2+2\""
    QString actual;   // as the run gave it: "2", "\"41\""
};

ExpectationCheck checkExpectation(const ItemExpectation &expectation, const IsolatedRunOutcome &outcome);
