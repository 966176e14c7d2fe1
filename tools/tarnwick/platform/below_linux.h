// Opening a path below a directory without leaving it, on Linux. Used by
// platform_linux.cc, and by the tests of both ways below.
//
// `rel` is a relative path. Every element is resolved as the system would,
// symbolic links included, but the resolution may never leave `root`: a
// ".." above it, an absolute link, or a link whose text climbs out fails
// with EXDEV. Magic links of /proc are not followed. The result is a new
// descriptor, or -1 with errno set, as from openat.
#pragma once

#include <string>

namespace tarnwick::platform::below {

// openat2 with RESOLVE_BENEATH, which the kernel does in one call.
int Open(int root, const std::string& rel, int flags, unsigned mode);

// Whether Open serves below `root`: false when the kernel has no openat2
// (ENOSYS) or a sandbox refuses it (EPERM, as seccomp filters answer for
// calls they do not know); Walk serves there. Asked once per directory.
bool KernelResolves(int root);

// The same rule by a walk over the elements, one openat with O_NOFOLLOW at
// a time: each link met is read and its text walked in its place.
int Walk(int root, const std::string& rel, int flags, unsigned mode);

// For a path that Open or Walk refused with EXDEV: whether the first link
// on the way that the walk would not follow is an absolute one whose text
// names a place inside `root`, as the system names `root` now (its path
// in /proc/self/fd), so that the refusal is the link's kind, not where it
// leads. False where that cannot be told; errno is kept.
bool AbsoluteLinkInside(int root, const std::string& rel);

}  // namespace tarnwick::platform::below
