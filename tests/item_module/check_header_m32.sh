#!/bin/sh
# Compiles the C header check for 32-bit x86 (syntax only).
# Usage: check_header_m32.sh <c-compiler> <include-dir> <api_header_check.c>
# Exits 77 (skipped) when the compiler cannot build 32-bit code here.
set -u
cc=$1
include=$2
source=$3

probe=$(mktemp "${TMPDIR:-/tmp}/m32probe.XXXXXX.c") || exit 1
trap 'rm -f "$probe"' EXIT
printf '#include <stddef.h>\n#include <stdint.h>\nint probe;\n' >"$probe"
if ! "$cc" -m32 -std=c99 -fsyntax-only "$probe" 2>/dev/null; then
    echo "$cc cannot compile 32-bit code here (no -m32 support): skipped"
    exit 77
fi

"$cc" -m32 -std=c99 -pedantic -Werror -fsyntax-only -I"$include" "$source"
