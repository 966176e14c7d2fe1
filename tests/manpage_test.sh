#!/bin/sh
# manpage_test.sh <groff> <page> <program> <version>: the manual page
# renders without a single warning, its header names the version, and its
# OPTIONS section describes every option that the program's usage text
# lists (each one starts an entry there).
set -eu
groff=$1
page=$2
bin=$3
version=$4
fail() { printf 'manpage_test: %s\n' "$*" >&2; exit 1; }

warnings=$("$groff" -man -ww -z "$page" 2>&1) || fail "groff failed: $warnings"
[ -z "$warnings" ] || fail "groff warns: $warnings"

name=$(basename "$page" .1)
title=$(printf '%s' "$name" | tr a-z A-Z)
grep -q "^\.TH $title 1 .* \"$name $version\" " "$page" ||
  fail "the header does not name $name $version: $(grep '^\.TH' "$page")"

# The usage text lists each option as "  -name string", or "  -name" for
# a switch.
options=$("$bin" -h 2>&1 | sed -n 's/^  \(-[^ ]*\)\( .*\)\{0,1\}$/\1/p')
[ -n "$options" ] || fail "no options in the usage text of $bin"

# The page as plain text; the OPTIONS section runs to the next heading.
section=$("$groff" -man -Tascii -P-cbou "$page" 2>/dev/null |
  awk '/^[A-Z]/ { inside = ($0 == "OPTIONS"); next } inside')
for option in $options; do
  printf '%s\n' "$section" | grep -qE "^ +$option( |,|$)" ||
    fail "OPTIONS does not describe $option"
done
echo "manpage_test: renders cleanly; OPTIONS describes" $options
