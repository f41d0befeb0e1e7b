// Windows starts its item hosts directly: no Wine, no prefix to wait for.
#include "WinePrefixDialog.h"

bool hostStartsWithoutPreparation(HostKind)
{
    return true;
}

WinePrefixDialog::WinePrefixDialog(QWidget *parent)
    : parent_(parent)
{
}

WinePrefixDialog::~WinePrefixDialog() = default;
