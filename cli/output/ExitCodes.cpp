/*
 * Hands out the exit status table of the help texts as one string literal, so the pointer stays
 * valid for the whole run and is never freed.
 */
#include "ExitCodes.h"

const char *exitCodeHelp()
{
    // The table is kept by hand beside the ExitCode enum: a status changed there has to be changed
    // here too. The signal examples follow from 128 plus the number: SIGINT is 2 and gives 130,
    // SIGTERM is 15 and gives 143.
    return "  0  every run ended with 1, 2 or 5 (\"Готово\", \"Не знаю\", \"Выйти из теста\")\n"
           "  2  usage error: a wrong option or value, an unreadable settings file\n"
           "  3  the library is missing or cannot be loaded (the loader's reason on standard error)\n"
           "  4  the library lacks entry points (named on standard error)\n"
           "  5  the module crashed (the call and the signal on standard error)\n"
           "  6  the module hung, or a call ran past its limit (--timeout or the default)\n"
           "  7  a contract finding: a result other than 1, 2 or 5, a null text, a refused leave\n"
           "  8  a report could not be written: standard output, --junit, --report or --screenshot\n"
           "     (when nothing above was found; the line on standard error says why)\n"
           "  128+N  stopped by signal N (130 Ctrl+C, 143 SIGTERM, 129 SIGHUP): the item hosts were\n"
           "     ended and what had finished was reported\n"
           "With --repeat the status is that of the first run that did not end with 0.\n"
           "\n"
           "Environment:\n"
           "  ITEMBENCH_OUTPUT_WAIT_SECONDS  how long a FIFO given as an output may go unread (30)\n"
           "  ITEMBENCH_DEBUGINFOD=1         let crash names be fetched from DEBUGINFOD_URLS servers\n"
           "                                 (otherwise only this machine's files are read)\n";
}
