#include "SystemMessages.h"

#include <clocale>

void systemMessagesInEnglish()
{
    // Only the messages: texts, numbers and dates keep the user's locale.
    std::setlocale(LC_MESSAGES, "C");
}
