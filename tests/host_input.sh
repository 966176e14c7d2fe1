#!/bin/sh
# host_input.sh <tarnwick.exe> <dir>: the Windows program under wine with
# its standard input set up by the host, not by a Windows parent (the
# end-to-end tests cover that): wine hands the program handles of its own
# for the host's descriptors.
#
# 1. The archive on standard input, redirected from a file by the host,
#    names itself: it is refused before anything is emptied. Its handle
#    tells the file id but the volume 0.
# 2. Standard input that is a terminal (a pseudo-terminal from `script`,
#    a console to the program) is refused before anything is made.
set -u
bin=$1
top=$2
rm -rf "$top"
mkdir -p "$top/t" || exit 1
cd "$top" || exit 1
status=0
fail() {
  echo "FAIL: $*" >&2
  status=1
}

# A payload chunk of "self.xb" with no bytes (checksum 0), then its end
# chunk: a run that does not know the archive empties it.
printf 'XBSTCK01\000P\007\000\000\000self.xb' >t/self.xb
printf '\000\000\000\000\000\000\000\000' >>t/self.xb
printf '\000\000\000\000\000\000\000\000\000\000\000\000' >>t/self.xb
printf 'XBSTCK01\000E\007\000\000\000self.xb' >>t/self.xb
cp t/self.xb before.xb
wine "$bin" -dir t <t/self.xb >out.txt 2>err.txt
got=$?
[ "$got" -eq 255 ] || fail "archive on standard input: status $got"
printf 'xbfile:  \ndir:  t\n' | cmp -s - out.txt ||
  fail "archive on standard input: standard output $(cat out.txt)"
grep -qF 'OpenFile: t\self.xb is the archive being readxb unpackage  failed' \
  err.txt || fail "archive on standard input: standard error $(cat err.txt)"
cmp -s before.xb t/self.xb || fail "the archive on standard input was written"

# `script` gives the program a terminal and passes on its status. A
# program that reads the terminal waits for keys that never come: it is
# ended after a minute.
timeout 60 script -qec "wine '$bin' -dir made" /dev/null </dev/null \
  >tty.txt 2>&1
got=$?
[ "$got" -eq 255 ] || fail "terminal: status $got"
grep -qF 'no archive: standard input is a terminal' tty.txt ||
  fail "terminal: $(cat tty.txt)"
[ ! -e made ] || fail "terminal: the target was made"
exit $status
