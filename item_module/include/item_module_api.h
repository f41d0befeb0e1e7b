/*
 * item_module_api.h - the binary interface of an item module.
 *
 * An item module shows one test item in a modal window and reports how the
 * window ended. Every item module exports the same ten functions under these
 * exact, case-sensitive names; a caller finds them by name (dlsym) and calls
 * them in this order for one item:
 *
 *   PrepareStartT, PrepareAndShowModal, any getters (any order, any number
 *   of times), DestroyMyDLGForm.
 *
 * All ten are called on the caller's GUI thread.
 *
 * Ownership of texts
 * - Texts passed in (the pointers of TRecTestPChar) belong to the caller and
 *   stay valid until PrepareAndShowModal has returned; the module copies what
 *   it keeps.
 * - Texts returned by the getters belong to the module. A returned pointer
 *   stays valid until the next PrepareAndShowModal or until the module is
 *   unloaded, whichever comes first; copy the text before either. A getter
 *   never returns a null pointer: an empty value is an empty string.
 *
 * Plain C99 and C++; no other dependency than the C standard headers.
 */
#ifndef ITEM_MODULE_API_H
#define ITEM_MODULE_API_H

#include <stddef.h>
#include <stdint.h>

/* Calling convention: stdcall on 32-bit x86 Windows, the platform's C
 * convention everywhere else. */
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#  if defined(_MSC_VER)
#    define ITEM_CALL __stdcall
#  else
#    define ITEM_CALL __attribute__((stdcall))
#  endif
#else
#  define ITEM_CALL
#endif

/* Export of the ten entry points from a module built as a shared library. */
#if defined(_WIN32)
#  define ITEM_EXPORT __declspec(dllexport)
#elif defined(__GNUC__)
#  define ITEM_EXPORT __attribute__((visibility("default")))
#else
#  define ITEM_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
/* One UTF-16 code unit; the same size and representation in C and C++. */
typedef char16_t ItemChar16;
#else
typedef uint_least16_t ItemChar16;
#endif

/* Description of one test item, flat: every text is a zero-terminated
 * UTF-16 string owned by whoever built the record. */
typedef struct TRecTestPChar {
    int32_t ID;
    int32_t MyTestType;
    const ItemChar16 *Text;
    const ItemChar16 *TestImageFN;
    const ItemChar16 *TestSoundFN;
    const ItemChar16 *TestMovieFN;
    int32_t AnswersType;
    int32_t WeightTest;
    int32_t SecondsTO;     /* item time limit in seconds; <= 0: none */
    const ItemChar16 *MyScript;
    int32_t iidw1;
    int32_t iidw2;
} TRecTestPChar;

/* Start of the lesson the item belongs to. */
typedef struct TMyStartRecord {
    int32_t iCurSecForTO;  /* lesson time limit in seconds; <= 0: none */
    int32_t myLessonType;  /* 0, 1 training; 2 survey; 3 examination */
    int32_t idtSLYear;
    int32_t idtSLMonth;
    int32_t idtSLDay;
    int32_t idtSLHour;
    int32_t idtSLMin;
    int32_t idtSLSec;
    int32_t idtSLmSec;
} TMyStartRecord;

/* The values that end an item window. */
enum {
    ITEM_RESULT_DONE = 1,        /* "Готово", or a time limit ran out */
    ITEM_RESULT_DONT_KNOW = 2,   /* "Не знаю", or closed through the frame */
    ITEM_RESULT_LEAVE_TEST = 5   /* "Выйти из теста" */
};

/* Compile-time checks of the record layouts (C99 has no static_assert). */
#define ITEM_LAYOUT_CHECK(name, cond) typedef char item_layout_check_##name[(cond) ? 1 : -1]

ITEM_LAYOUT_CHECK(start_size, sizeof(TMyStartRecord) == 36);
ITEM_LAYOUT_CHECK(start_ms, offsetof(TMyStartRecord, idtSLmSec) == 32);
ITEM_LAYOUT_CHECK(char16_size, sizeof(ItemChar16) == 2);

#if defined(__i386__) || defined(_M_IX86)
/* The binding layout: 32-bit x86, twelve 4-byte fields without gaps. */
ITEM_LAYOUT_CHECK(test_size, sizeof(TRecTestPChar) == 48);
ITEM_LAYOUT_CHECK(test_text, offsetof(TRecTestPChar, Text) == 8);
ITEM_LAYOUT_CHECK(test_movie, offsetof(TRecTestPChar, TestMovieFN) == 20);
ITEM_LAYOUT_CHECK(test_answers, offsetof(TRecTestPChar, AnswersType) == 24);
ITEM_LAYOUT_CHECK(test_seconds, offsetof(TRecTestPChar, SecondsTO) == 32);
ITEM_LAYOUT_CHECK(test_script, offsetof(TRecTestPChar, MyScript) == 36);
ITEM_LAYOUT_CHECK(test_iidw2, offsetof(TRecTestPChar, iidw2) == 44);
#elif defined(__x86_64__) || defined(__aarch64__)
/* LP64: the natural C layout of the same fields (pad after SecondsTO). */
ITEM_LAYOUT_CHECK(test_size, sizeof(TRecTestPChar) == 72);
ITEM_LAYOUT_CHECK(test_text, offsetof(TRecTestPChar, Text) == 8);
ITEM_LAYOUT_CHECK(test_movie, offsetof(TRecTestPChar, TestMovieFN) == 32);
ITEM_LAYOUT_CHECK(test_answers, offsetof(TRecTestPChar, AnswersType) == 40);
ITEM_LAYOUT_CHECK(test_seconds, offsetof(TRecTestPChar, SecondsTO) == 48);
ITEM_LAYOUT_CHECK(test_script, offsetof(TRecTestPChar, MyScript) == 56);
ITEM_LAYOUT_CHECK(test_iidw2, offsetof(TRecTestPChar, iidw2) == 68);
#endif

/* Stores the lesson limit and type, then the lesson start made from the
 * low 16 bits of the seven date parts. Returns 0. A module built as a
 * shared library returns a non-zero value when the parts make no valid date
 * and time; the limit and type are stored all the same and the previous
 * lesson start is kept. */
ITEM_EXPORT int32_t ITEM_CALL PrepareStartT(TMyStartRecord sr);

/* Creates a new item window for rpch, clears the result values, shows the
 * window modally and returns the value that ended it: 1, 2 or 5. */
ITEM_EXPORT int32_t ITEM_CALL PrepareAndShowModal(TRecTestPChar rpch);

/* Frees the current item window. Safe without a window and when called
 * twice. Returns 0. */
ITEM_EXPORT int32_t ITEM_CALL DestroyMyDLGForm(void);

/* Result values of the last item. Texts: see "Ownership of texts" above. */
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyQuestion(void);
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyScriptForReturn(void);
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyEntAnswer(void);
ITEM_EXPORT const ItemChar16 *ITEM_CALL GetMyCorrectAnswer(void);
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue1(void);
ITEM_EXPORT int32_t ITEM_CALL GetMyReturnIntValue2(void);
ITEM_EXPORT int32_t ITEM_CALL GetMyResult(void); /* always 0 here */

/* Pointer types for a caller that resolves the entry points by name. */
typedef int32_t(ITEM_CALL *PrepareStartTFn)(TMyStartRecord);
typedef int32_t(ITEM_CALL *PrepareAndShowModalFn)(TRecTestPChar);
typedef int32_t(ITEM_CALL *ItemIntFn)(void);
typedef const ItemChar16 *(ITEM_CALL *ItemTextFn)(void);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ITEM_MODULE_API_H */
