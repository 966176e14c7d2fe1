#!/bin/sh
# plant_links.sh <dir>: on the host, before the Windows suite's link tests,
# makes what those tests cannot make under wine: symbolic links and hard
# links, standing in for junctions and NTFS hard links. Each case gets a
# directory of its own with a target "out" and, beside it, "outside"
# holding precious.txt; a test that changes its case's links needs a case
# of its own. Whatever was there from an earlier run goes first.
set -eu
top=$1
rm -rf "$top"
case_dir() {
  mkdir -p "$top/$1/out" "$top/$1/outside"
  printf precious >"$top/$1/outside/precious.txt"
}
case_dir dir-out
ln -s ../outside "$top/dir-out/out/away"
case_dir links-in
mkdir "$top/links-in/out/real"
printf 'old contents' >"$top/links-in/out/real/old"
ln -s real "$top/links-in/out/in"
ln -s real/old "$top/links-in/out/old"
case_dir abs-in
mkdir "$top/abs-in/out/real"
ln -s "$(cd "$top/abs-in/out" && pwd -P)/real" "$top/abs-in/out/abs"
case_dir file-out
ln -s ../outside/precious.txt "$top/file-out/out/f"
case_dir dangling-file
ln -s ../outside/new "$top/dangling-file/out/n"
case_dir dangling-dir
ln -s ../outside/newdir "$top/dangling-dir/out/nd"
case_dir loop
ln -s loop "$top/loop/out/loop"
case_dir hard
ln "$top/hard/outside/precious.txt" "$top/hard/out/hard"
case_dir hard-archive
ln "$top/hard-archive/outside/precious.txt" "$top/hard-archive/out/h"
# The packer's tree: a file, and a link to a directory outside, which it
# skips. (Wine shows a link to a file as the file itself, not as a reparse
# point, so such a link cannot stand in for one here.)
case_dir pack
printf kept >"$top/pack/out/kept"
ln -s ../outside "$top/pack/out/link out"
