// fixture_without_extern_c.cpp - the ten entry points of an item module
// written in C++ and declared without extern "C" (and without the
// header): they are exported under their mangled names. Built with
// FIXTURE_HIDDEN they lack any export mark and, with hidden visibility,
// nothing is exported at all.
#include <cstdint>

struct TMyStartRecord {
    std::int32_t values[9];
};

struct TRecTestPChar {
    std::int32_t ID;
};

#ifdef FIXTURE_HIDDEN
#define EXPORTED
#else
#define EXPORTED __attribute__((visibility("default")))
#endif

static const char16_t emptyText[1] = {0};

EXPORTED std::int32_t PrepareStartT(TMyStartRecord)
{
    return 0;
}

EXPORTED std::int32_t PrepareAndShowModal(TRecTestPChar)
{
    return 1;
}

EXPORTED std::int32_t DestroyMyDLGForm()
{
    return 0;
}

EXPORTED const char16_t *GetMyQuestion()
{
    return emptyText;
}

EXPORTED const char16_t *GetMyScriptForReturn()
{
    return emptyText;
}

EXPORTED const char16_t *GetMyEntAnswer()
{
    return emptyText;
}

EXPORTED const char16_t *GetMyCorrectAnswer()
{
    return emptyText;
}

EXPORTED std::int32_t GetMyReturnIntValue1()
{
    return 0;
}

EXPORTED std::int32_t GetMyReturnIntValue2()
{
    return 0;
}

EXPORTED std::int32_t GetMyResult()
{
    return 0;
}
