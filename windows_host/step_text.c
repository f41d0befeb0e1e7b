/*
 * Turns one line of UTF-16 text into a ParsedStep, or into a message saying why it is none.
 * step_text_parse first has splitWords cut the line into bare and quoted words, then picks a
 * branch by the first word and walks the rest with a Reader, whose cursor moves only when a word
 * is accepted. The reading helpers return 1 or 0, so a form of step is mostly a chain of && that
 * stops at the first mismatch. Messages go straight into step->error, and the words are copied
 * into the step before they are freed.
 */
#include "step_text.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Allocates one unit more than the text for the closing 0. With count 0, units may be NULL, which
   is how callers turn {NULL, 0} into an empty but terminated text. units must not point into to
   itself, because realloc may move that buffer. */
void units_append(StepUnits *to, const uint16_t *units, size_t count)
{
    uint16_t *grown = realloc(to->units, (to->count + count + 1) * sizeof(uint16_t));
    if (!grown)
        return;
    if (count)
        memcpy(grown + to->count, units, count * sizeof(uint16_t));
    to->units = grown;
    to->count += count;
    to->units[to->count] = 0;
}

void units_append_ascii(StepUnits *to, const char *text)
{
    for (; *text; ++text) {
        const uint16_t unit = (uint16_t)(unsigned char)*text;
        units_append(to, &unit, 1);
    }
}

void units_append_quoted(StepUnits *to, const uint16_t *units, size_t count)
{
    units_append_ascii(to, "\"");
    for (size_t i = 0; i < count; ++i) {
        if (units[i] == '"' || units[i] == '\\')
            units_append_ascii(to, "\\");
        units_append(to, &units[i], 1);
    }
    units_append_ascii(to, "\"");
}

void units_append_int(StepUnits *to, long value)
{
    char digits[24];
    snprintf(digits, sizeof digits, "%ld", value);
    units_append_ascii(to, digits);
}

/* Leaves an empty text behind, so it can be freed twice or appended to again. */
void units_free(StepUnits *units)
{
    free(units->units);
    units->units = NULL;
    units->count = 0;
}

/* QChar::isSpace: the separators and the usual control spaces. */
static int isSpace(uint16_t unit)
{
    return (unit >= 0x09 && unit <= 0x0D) || unit == 0x20 || unit == 0x85 || unit == 0xA0 || unit == 0x1680
           || (unit >= 0x2000 && unit <= 0x200A) || unit == 0x2028 || unit == 0x2029 || unit == 0x202F
           || unit == 0x205F || unit == 0x3000;
}

/* text holds the content without the quotes and with its escapes resolved; quoted keeps a quoted
   "in" from being taken for the keyword in. */
typedef struct Word {
    StepUnits text;
    int quoted;
} Word;

/* words belongs to the reader and is freed by step_text_parse; at is the next word to read, and
   error points at the step's own error. */
typedef struct Reader {
    Word *words;
    size_t count;
    size_t at;
    StepUnits *error;
} Reader;

/* Keeps the first reason, as a helper deeper down may have given a more exact one. Returns 0 so
   that callers can return its result directly. */
static int failAscii(Reader *reader, const char *why)
{
    if (reader->error->count == 0)
        units_append_ascii(reader->error, why);
    return 0;
}

static void appendShown(StepUnits *to, const Word *word)
{
    if (word->quoted)
        units_append_quoted(to, word->text.units, word->text.count);
    else
        units_append(to, word->text.units, word->text.count);
}

/* Splits into bare words and "quoted texts"; 0 with the error set. */
static int splitWords(const uint16_t *line, size_t count, Reader *reader)
{
    size_t at = 0;
    while (at < count) {
        if (isSpace(line[at])) {
            ++at;
            continue;
        }
        Word *grown = realloc(reader->words, (reader->count + 1) * sizeof(Word));
        if (!grown)
            return failAscii(reader, "out of memory");
        reader->words = grown;
        /* Counted and cleared before its text is filled, so that step_text_parse can free it even
           when the line fails further on. */
        Word *word = &reader->words[reader->count++];
        memset(word, 0, sizeof *word);
        /* A quote also ends a bare word: type"abc" gives the bare word type and the quoted text
           abc. */
        if (line[at] != '"') {
            const size_t from = at;
            while (at < count && !isSpace(line[at]) && line[at] != '"')
                ++at;
            units_append(&word->text, line + from, at - from);
            continue;
        }
        word->quoted = 1;
        units_append(&word->text, NULL, 0);
        const size_t opened = at++;
        int closed = 0;
        while (at < count) {
            const uint16_t unit = line[at++];
            if (unit == '"') {
                closed = 1;
                break;
            }
            if (unit == '\\') {
                if (at == count || (line[at] != '"' && line[at] != '\\')) {
                    /* at is already past the backslash, so it equals the backslash's column
                       counted from 1: in type "a\n" the backslash has index 7 and is reported at
                       column 8. */
                    units_append_ascii(reader->error, "a backslash at column ");
                    units_append_int(reader->error, (long)at);
                    units_append_ascii(reader->error, " escapes only \" or \\");
                    return 0;
                }
                units_append(&word->text, &line[at++], 1);
                continue;
            }
            units_append(&word->text, &unit, 1);
        }
        if (!closed) {
            units_append_ascii(reader->error, "the quote at column ");
            units_append_int(reader->error, (long)opened + 1);
            units_append_ascii(reader->error, " is not closed");
            return 0;
        }
    }
    return 1;
}

static int atEnd(const Reader *reader)
{
    return reader->at == reader->count;
}

/* Compares case and all, so Click is no keyword, and a quoted word never matches one. */
static int isWord(const Word *word, const char *keyword)
{
    if (word->quoted || word->text.count != strlen(keyword))
        return 0;
    for (size_t i = 0; i < word->text.count; ++i)
        if (word->text.units[i] != (uint16_t)(unsigned char)keyword[i])
            return 0;
    return 1;
}

/* Makes a copy because the words are freed at the end of the parse. It frees what to held before,
   so to must be initialised, at least to {NULL, 0}. */
static void copyUnits(StepUnits *to, const StepUnits *from)
{
    units_free(to);
    units_append(to, from->units, from->count);
}

/* Accepts an empty text in quotes. what completes the message, which is written only when no
   earlier error stands. */
static int readQuoted(Reader *reader, const char *what, StepUnits *out)
{
    if (atEnd(reader) || !reader->words[reader->at].quoted) {
        if (reader->error->count == 0) {
            units_append_ascii(reader->error, "expected ");
            units_append_ascii(reader->error, what);
            units_append_ascii(reader->error, " in quotes");
        }
        return 0;
    }
    copyUnits(out, &reader->words[reader->at++].text);
    return 1;
}

/* Sets no error, unlike readQuoted; the caller words its own. */
static int readBare(Reader *reader, StepUnits *out)
{
    if (atEnd(reader) || reader->words[reader->at].quoted)
        return 0;
    copyUnits(out, &reader->words[reader->at++].text);
    return 1;
}

/* For optional keywords: a mismatch leaves the cursor and the error as they were. */
static int take(Reader *reader, const char *keyword)
{
    if (atEnd(reader) || !isWord(&reader->words[reader->at], keyword))
        return 0;
    ++reader->at;
    return 1;
}

/* For required keywords: wait "OK" fails with "expected for after wait". The check on at keeps the
   message from reaching before the first word. */
static int expect(Reader *reader, const char *keyword)
{
    if (take(reader, keyword))
        return 1;
    if (reader->error->count == 0) {
        units_append_ascii(reader->error, "expected ");
        units_append_ascii(reader->error, keyword);
        if (reader->at > 0) {
            units_append_ascii(reader->error, " after ");
            appendShown(reader->error, &reader->words[reader->at - 1]);
        }
    }
    return 0;
}

static int end(Reader *reader)
{
    if (atEnd(reader))
        return 1;
    if (reader->error->count == 0) {
        units_append_ascii(reader->error, "unexpected ");
        appendShown(reader->error, &reader->words[reader->at]);
    }
    return 0;
}

/* "3s", "500ms", "2.5s", at most STEP_LONGEST_WAIT_MS; -1 otherwise. */
static long durationMs(const StepUnits *word)
{
    /* 2.5s is read as 2, then 2.5, and with factor 1000 gives 2500 ms. .5s and 2.s are refused, as
       digits must stand on both sides of a dot, and so is a number without a unit. */
    size_t at = 0;
    double whole = 0;
    while (at < word->count && word->units[at] >= '0' && word->units[at] <= '9')
        whole = whole * 10 + (word->units[at++] - '0');
    if (at == 0)
        return -1;
    if (at < word->count && word->units[at] == '.') {
        const size_t dot = at++;
        double scale = 0.1;
        while (at < word->count && word->units[at] >= '0' && word->units[at] <= '9') {
            whole += scale * (word->units[at++] - '0');
            scale /= 10;
        }
        if (at == dot + 1)
            return -1;
    }
    const size_t unitsLeft = word->count - at;
    double factor = 0;
    if (unitsLeft == 1 && word->units[at] == 's')
        factor = 1000.0;
    else if (unitsLeft == 2 && word->units[at] == 'm' && word->units[at + 1] == 's')
        factor = 1.0;
    else
        return -1;
    const double value = whole * factor;
    /* Compared as a double before the cast, so a long row of digits cannot overflow the long. 600s
       is still accepted, and a fraction of a millisecond is dropped. */
    return value > STEP_LONGEST_WAIT_MS ? -1 : (long)value;
}

typedef struct KeyName {
    const char *name;
    unsigned virtualKey;
} KeyName;

/* Qt's names of the keys a person presses in an item window, with the
 * short forms Qt writes (Esc, Del, PgUp), as Windows virtual keys. */
static const KeyName keyNames[] = {
    {"Enter", 0x0D},     {"Return", 0x0D},   {"Escape", 0x1B},   {"Esc", 0x1B},      {"Tab", 0x09},
    {"Backspace", 0x08}, {"Space", 0x20},    {"Delete", 0x2E},   {"Del", 0x2E},      {"Insert", 0x2D},
    {"Ins", 0x2D},       {"Home", 0x24},     {"End", 0x23},      {"Left", 0x25},     {"Up", 0x26},
    {"Right", 0x27},     {"Down", 0x28},     {"PageUp", 0x21},   {"PgUp", 0x21},     {"PageDown", 0x22},
    {"PgDown", 0x22},
};

static int sameAsciiIgnoringCase(const uint16_t *units, size_t count, const char *name)
{
    if (count != strlen(name))
        return 0;
    for (size_t i = 0; i < count; ++i) {
        uint16_t a = units[i];
        unsigned char b = (unsigned char)name[i];
        if (a >= 'a' && a <= 'z')
            a = (uint16_t)(a - 'a' + 'A');
        if (b >= 'a' && b <= 'z')
            b = (unsigned char)(b - 'a' + 'A');
        if (a != b)
            return 0;
    }
    return 1;
}

/* One key without modifiers: a named key, F1..F24, a letter or a digit. */
static int singleKey(const uint16_t *units, size_t count, unsigned *virtualKey)
{
    for (size_t i = 0; i < sizeof keyNames / sizeof keyNames[0]; ++i)
        if (sameAsciiIgnoringCase(units, count, keyNames[i].name)) {
            *virtualKey = keyNames[i].virtualKey;
            return 1;
        }
    if (count == 1) {
        uint16_t unit = units[0];
        if (unit >= 'a' && unit <= 'z')
            unit = (uint16_t)(unit - 'a' + 'A');
        /* The virtual-key codes of letters and digits are their upper-case ASCII values, so a
           gives 0x41. */
        if ((unit >= 'A' && unit <= 'Z') || (unit >= '0' && unit <= '9')) {
            *virtualKey = unit;
            return 1;
        }
    }
    if ((count == 2 || count == 3) && (units[0] == 'F' || units[0] == 'f')) {
        unsigned number = 0;
        for (size_t i = 1; i < count; ++i) {
            if (units[i] < '0' || units[i] > '9')
                return 0;
            number = number * 10 + (units[i] - '0');
        }
        /* F12 becomes 0x70 + 12 - 1 = 0x7B; F0, F25 and a leading zero as in F05 are refused. */
        if (number >= 1 && number <= 24 && units[1] != '0') {
            *virtualKey = 0x70 + number - 1;
            return 1;
        }
    }
    return 0;
}

/* "Ctrl+Shift+A": modifiers, then one key. */
static int readKey(const StepUnits *word, unsigned *virtualKey, unsigned *modifiers)
{
    static const struct {
        const char *name;
        unsigned bit;
    } modifierNames[] = {{"Ctrl", STEP_KEY_CTRL}, {"Shift", STEP_KEY_SHIFT}, {"Alt", STEP_KEY_ALT}};
    size_t from = 0;
    *modifiers = 0;
    for (size_t at = 0; at < word->count; ++at) {
        /* A + that opens a part is no separator, so Ctrl++ leaves + as the key, which singleKey
           refuses. For Ctrl+Shift+A from goes 0, 5, 11, and the units from 11 on are the key. */
        if (word->units[at] != '+' || at == from)
            continue;
        int known = 0;
        for (size_t i = 0; i < 3; ++i)
            if (sameAsciiIgnoringCase(word->units + from, at - from, modifierNames[i].name)
                && !(*modifiers & modifierNames[i].bit)) {
                *modifiers |= modifierNames[i].bit;
                known = 1;
            }
        /* An unknown name or a modifier given twice, as in Ctrl+Ctrl+A, ends here. */
        if (!known)
            return 0;
        from = at + 1;
    }
    return singleKey(word->units + from, word->count - from, virtualKey);
}

/* Reads for "text", then enabled, then within and a time. The last two are optional but keep this
   order, since end refuses whatever is left. Without within the wait stays at the default set by
   step_text_parse. */
static int readWait(Reader *reader, ParsedStep *step)
{
    if (!expect(reader, "for") || !readQuoted(reader, "the control waited for", &step->target))
        return 0;
    step->untilEnabled = take(reader, "enabled");
    if (take(reader, "within")) {
        /* Must start empty, as readBare frees what it is given before copying. The -1 below stands
           for a missing time as well as a bad one. */
        StepUnits word = {NULL, 0};
        const long ms = readBare(reader, &word) ? durationMs(&word) : -1;
        units_free(&word);
        if (ms < 0)
            return failAscii(reader, "expected a time such as 3s or 500ms (at most 600s) after within");
        step->waitMs = (int)ms;
    }
    return end(reader);
}

/* "120,40": two whole numbers of pixels. */
static int readPoint(const StepUnits *word, int *x, int *y)
{
    long values[2] = {0, 0};
    size_t at = 0;
    for (int which = 0; which < 2; ++which) {
        const size_t from = at;
        /* Six digits at most keep the value within an int; a seventh is left over and fails the
           check for the comma or for the end of the word. */
        while (at < word->count && word->units[at] >= '0' && word->units[at] <= '9' && at - from < 6)
            values[which] = values[which] * 10 + (word->units[at++] - '0');
        if (at == from)
            return 0;
        if (which == 0) {
            if (at == word->count || word->units[at] != ',')
                return 0;
            ++at;
        }
    }
    if (at != word->count)
        return 0;
    *x = (int)values[0];
    *y = (int)values[1];
    return 1;
}

/* Reads "text", or at X,Y with an optional in "text"; without in the target stays empty. */
static int readClick(Reader *reader, ParsedStep *step)
{
    if (!take(reader, "at"))
        return readQuoted(reader, "the control's text", &step->target) && end(reader);
    StepUnits word = {NULL, 0};
    step->hasPoint = readBare(reader, &word) && readPoint(&word, &step->x, &step->y);
    units_free(&word);
    if (!step->hasPoint)
        return failAscii(reader, "expected a place such as 120,40 after at");
    return (!take(reader, "in") || readQuoted(reader, "the control's text", &step->target)) && end(reader);
}

int step_text_parse(const uint16_t *units, size_t count, ParsedStep *step)
{
    /* Overwrites without freeing, so a step used before needs step_text_free first. */
    memset(step, 0, sizeof *step);
    step->waitMs = 5000;
    Reader reader;
    memset(&reader, 0, sizeof reader);
    reader.error = &step->error;
    int read = 0;
    StepUnits verbUnits = {NULL, 0};
    if (!splitWords(units, count, &reader)) {
        read = 0;
    } else if (!readBare(&reader, &verbUnits)) {
        /* An empty line comes here, and so does one that opens with a quoted text. */
        failAscii(&reader, "expected a step: click, type, choose, press, wait, screenshot or close");
    } else {
        const Word verb = {verbUnits, 0};
        if (isWord(&verb, "click")) {
            step->kind = STEP_CLICK;
            read = readClick(&reader, step);
        } else if (isWord(&verb, "type")) {
            step->kind = STEP_TYPE;
            /* The order of the calls is the grammar: type "text" into "field" fills text before
               target. */
            read = readQuoted(&reader, "the text to type", &step->text) && expect(&reader, "into")
                   && readQuoted(&reader, "the field's label or name", &step->target) && end(&reader);
        } else if (isWord(&verb, "choose")) {
            step->kind = STEP_CHOOSE;
            read = readQuoted(&reader, "the option", &step->text)
                   && (!take(&reader, "in") || readQuoted(&reader, "the list's label or name", &step->target))
                   && end(&reader);
        } else if (isWord(&verb, "press")) {
            step->kind = STEP_PRESS;
            read = readBare(&reader, &step->key) || failAscii(&reader, "expected a key such as Enter, Escape or Tab");
            if (read && !readKey(&step->key, &step->virtualKey, &step->modifiers)) {
                units_append(&step->error, step->key.units, step->key.count);
                units_append_ascii(&step->error, " is not a key (Enter, Escape, Tab, Space, Ctrl+A, ...)");
                read = 0;
            }
            read = read && end(&reader);
        } else if (isWord(&verb, "wait")) {
            step->kind = STEP_WAIT;
            read = readWait(&reader, step);
        } else if (isWord(&verb, "screenshot")) {
            step->kind = STEP_SCREENSHOT;
            read = readQuoted(&reader, "the picture's file name", &step->text) && end(&reader);
        } else if (isWord(&verb, "close")) {
            step->kind = STEP_CLOSE;
            read = end(&reader);
        } else {
            units_append_ascii(&step->error, "unknown step ");
            units_append(&step->error, verbUnits.units, verbUnits.count);
            units_append_ascii(&step->error, " (click, type, choose, press, wait, screenshot, close)");
        }
    }
    units_free(&verbUnits);
    for (size_t i = 0; i < reader.count; ++i)
        units_free(&reader.words[i].text);
    free(reader.words);
    if (read)
        units_free(&step->error);
    return read;
}

/* Leaves the kind and the numbers as they are. It may be called twice, since units_free resets
   each text. */
void step_text_free(ParsedStep *step)
{
    units_free(&step->target);
    units_free(&step->text);
    units_free(&step->key);
    units_free(&step->error);
}
