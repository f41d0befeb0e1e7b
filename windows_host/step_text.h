/*
 * step_text.h - the steps of an item test as the parent sends them (STEPS),
 * read in the grammar of runner/window/ItemStep.h with the same errors, so
 * that a step means the same to every host. Plain C on UTF-16 units, so
 * that the Linux build tests it beside the C++ reading
 * (tests/runner/step_texts.tsv).
 */
#ifndef WINDOWS_HOST_STEP_TEXT_H
#define WINDOWS_HOST_STEP_TEXT_H

#include <stddef.h>
#include <stdint.h>

typedef enum StepKind {
    STEP_CLICK,
    STEP_TYPE,
    STEP_CHOOSE,
    STEP_PRESS,
    STEP_WAIT,
    STEP_SCREENSHOT,
    STEP_CLOSE
} StepKind;

/* Zero-terminated UTF-16, owned by the step (step_text_free). */
typedef struct StepUnits {
    uint16_t *units;
    size_t count;
} StepUnits;

/* Modifier bits of a key. */
enum { STEP_KEY_CTRL = 1, STEP_KEY_SHIFT = 2, STEP_KEY_ALT = 4 };

typedef struct ParsedStep {
    StepKind kind;
    StepUnits target; /* the control; Choose without "in": empty; Click at: the parent, empty for the window */
    StepUnits text;   /* Type: what is typed; Choose: the option; Screenshot: the file */
    StepUnits key;    /* Press: the key as given */
    unsigned virtualKey; /* Press: the key's Windows virtual-key code */
    unsigned modifiers;  /* Press: STEP_KEY_... */
    int untilEnabled;    /* Wait */
    int waitMs;          /* Wait */
    int hasPoint;        /* Click at X,Y */
    int x, y;
    StepUnits error;     /* why the text is no step */
} ParsedStep;

/* Reads one step: 1 when it is one, else 0 with step->error filled. The
 * step is step_text_free'd afterwards either way. */
int step_text_parse(const uint16_t *units, size_t count, ParsedStep *step);
void step_text_free(ParsedStep *step);

/* The longest wait a step may ask for, in ms. */
enum { STEP_LONGEST_WAIT_MS = 600000 };

/* A growing UTF-16 text, zero-terminated whenever it is not empty; a
 * failed allocation leaves it as it was. Shared with the step driver for
 * its details. */
void units_append(StepUnits *to, const uint16_t *units, size_t count);
void units_append_ascii(StepUnits *to, const char *text);
/* As a step writes a text: in quotes, with \" and \\. */
void units_append_quoted(StepUnits *to, const uint16_t *units, size_t count);
void units_append_int(StepUnits *to, long value);
void units_free(StepUnits *units);

#endif
