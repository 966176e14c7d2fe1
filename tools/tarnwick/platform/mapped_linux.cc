// MapInput on Linux: windows of a regular file mapped with mmap, and a
// SIGBUS handler that makes a page the file lost under a window read as
// zeros, so that its loss is told by the source instead of ending the
// process.
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "tarnwick/platform/platform.h"

namespace tarnwick::platform {
namespace {

// The windows mapped now, one slot per source that holds one, for the
// handler to tell a fault in them from any other: [begin, end) and
// whether a page of it was lost. A source claims a slot for its life;
// sources beyond kSlots read through InputStream instead.
struct Slot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> taken{false};
  std::atomic<bool> lost{false};
};
constexpr int kSlots = 8;
Slot slots[kSlots];

struct sigaction previous;
std::uintptr_t pageSize = 4096;

// Replaces the lost page under the fault with a page of zeros and marks
// its window; a fault anywhere else goes to the handler there was before
// (the fault happens again once this returns). mmap is a plain system
// call on Linux, safe in a handler.
void onBusError(int sig, siginfo_t* info, void* context) {
  auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    if (at < slot.begin.load(std::memory_order_acquire) ||
        at >= slot.end.load(std::memory_order_acquire)) {
      continue;
    }
    void* page = static_cast<char*>(info->si_addr) - (at & (pageSize - 1));
    if (::mmap(page, pageSize, PROT_READ,
               MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) == MAP_FAILED) {
      break;
    }
    slot.lost.store(true, std::memory_order_release);
    return;
  }
  if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
    previous.sa_sigaction(sig, info, context);
    return;
  }
  ::sigaction(SIGBUS, &previous, nullptr);
}

// The faults it takes to read the byte at `at`. The sanitizers are kept
// out of the read: a fault of their own memory beside it would count.
__attribute__((no_sanitize("address", "thread"))) long faultsReading(
    const char* at) {
  struct rusage before {};
  struct rusage after {};
  ::getrusage(RUSAGE_THREAD, &before);
  (void)*static_cast<const volatile char*>(at);
  ::getrusage(RUSAGE_THREAD, &after);
  return (after.ru_minflt - before.ru_minflt) +
         (after.ru_majflt - before.ru_majflt);
}

bool installHandler() {
  static std::once_flag once;
  static bool installed = false;
  std::call_once(once, [] {
    pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = onBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    installed = ::sigaction(SIGBUS, &action, &previous) == 0;
  });
  return installed;
}

Slot* claimSlot() {
  for (Slot& slot : slots) {
    bool free = false;
    if (slot.taken.compare_exchange_strong(free, true)) {
      slot.lost.store(false);
      return &slot;
    }
  }
  return nullptr;
}

class MappedStream : public ByteSource {
 public:
  static constexpr std::size_t kAhead = std::size_t{16} << 10;
  static constexpr std::size_t kLine = 64;
  // How far from a page fault-around maps its neighbours, at the most.
  static constexpr std::size_t kFolioReach = std::size_t{64} << 10;

  MappedStream(int fd, std::uint64_t at, std::uint64_t size,
               std::size_t window, Slot* slot)
      : fd_(fd), at_(at), size_(size), window_(window), slot_(slot) {}
  MappedStream(const MappedStream&) = delete;
  MappedStream& operator=(const MappedStream&) = delete;
  ~MappedStream() override {
    unmap();
    slot_->taken.store(false);
  }

  ReadResult Read(char* buf, std::size_t n) override {
    if (lost()) return {0, ReadResult::kFail};
    if (at_ >= size_ && !grew()) return {0, ReadResult::kEnd};
    std::size_t take =
        static_cast<std::size_t>(std::min<std::uint64_t>(n, size_ - at_));
    take = std::min(take, window_);
    if (!cover(take)) return {0, ReadResult::kFail};
    std::memcpy(buf, view(), take);
    if (lost()) return {0, ReadResult::kFail};
    at_ += take;
    return {take, ReadResult::kOk};
  }

  std::string_view Take(std::size_t n) override {
    if (n > window_ || lost()) return {};
    if (!holds(n) && (!grew() || !holds(n))) return {};
    if (!cover(n)) return {};
    std::string_view held(view(), n);
    at_ += n;
    return held;
  }

  // Asks the processor for the first kAhead bytes of the n, while the
  // caller works on what it took before: a payload is then in the caches
  // when its checksum is worked out, instead of being fetched from memory
  // line by line. Beyond that the processor's own prefetching keeps up.
  void WillTake(std::size_t n) override {
    n = std::min(n, kAhead);
    if (base_ == nullptr || at_ < begin_ || at_ + n > begin_ + length_) return;
    const char* first = view();
    for (std::size_t i = 0; i < n; i += kLine) __builtin_prefetch(first + i);
  }

  // Maps the first window: false when the system does not map this file,
  // or maps it no more than 64 KiB a fault. A first touch of a page
  // normally maps its neighbours with it (the kernel's fault-around);
  // where it does not (pages of tmpfs that reclaim has moved to the
  // inactive list, a disk still reading them in), each page costs a
  // fault, more than reading copies it. Fault-around reaches the 64 KiB
  // around the page; only where the page cache holds the file in larger
  // folios (ext4, XFS) does one fault map beyond them. In pages of 4 KiB
  // (tmpfs) a fault maps 16, and each page mapped costs about what
  // reading copies, or more, and the checksum then fetches the payload
  // from memory where a read leaves it in the caches: the file is better
  // read. Even there a file's folios can be of many sizes (readahead
  // begins small, reclaim and a file's writing leave small ones), and
  // mapping a window of mostly small ones costs more than reading it:
  // the window is mapped only when each of three points in it, a quarter
  // apart, lies in a folio that reaches 64 KiB beyond it. Windows of up
  // to kFolioReach bytes are mapped without asking.
  bool MapFirst() {
    if (!holds(1) || !cover(static_cast<std::size_t>(std::min<std::uint64_t>(
                         window_, size_ - at_)))) {
      return false;
    }
    if (length_ < 2 * pageSize) return true;
    long faults = faultsReading(base_);
    if (faults + faultsReading(base_ + pageSize) >= 2 || lost()) return false;
    if (window_ <= kFolioReach) return true;
    for (std::size_t quarter = 1; quarter <= 3; ++quarter) {
      std::size_t point = (quarter * (length_ / 4)) & ~(2 * kFolioReach - 1);
      if (point + kFolioReach >= length_) return true;
      // Once the page at the point is mapped, a fault more is a fault for
      // the page beyond its fault-around.
      (void)faultsReading(base_ + point);
      if (faultsReading(base_ + point + kFolioReach) != 0) return false;
    }
    return !lost();
  }

  bool Intact() const override { return !lost(); }

  std::optional<std::uint64_t> Remaining() const override {
    return size_ - std::min(at_, size_);
  }
  std::optional<std::uint64_t> Recount() override {
    grew();
    return Remaining();
  }

 private:
  bool lost() const { return slot_->lost.load(std::memory_order_acquire); }
  // Whether the file's end as last asked lies n bytes or more ahead.
  bool holds(std::size_t n) const { return size_ >= at_ && size_ - at_ >= n; }

  // Asks the system for the file's size again: true when the end moved
  // beyond where reading stands.
  bool grew() {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return false;
    size_ = static_cast<std::uint64_t>(st.st_size);
    return size_ > at_;
  }

  const char* view() const { return base_ + (at_ - begin_); }

  // Makes the window hold [at_, at_ + n), n at most the window and within
  // the file: a window of `window_` bytes from the page that holds at_,
  // or to the end of the file.
  bool cover(std::size_t n) {
    if (base_ != nullptr && at_ >= begin_ && at_ + n <= begin_ + length_) {
      return true;
    }
    unmap();
    std::uint64_t begin = at_ & ~static_cast<std::uint64_t>(pageSize - 1);
    std::uint64_t end = std::min<std::uint64_t>(begin + window_ + pageSize, size_);
    end = std::max<std::uint64_t>(end, at_ + n);
    auto length = static_cast<std::size_t>(end - begin);
    void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd_,
                          static_cast<off_t>(begin));
    if (mapped == MAP_FAILED) return false;
    ::madvise(mapped, length, MADV_SEQUENTIAL);
    base_ = static_cast<char*>(mapped);
    begin_ = begin;
    length_ = length;
    // The handle's position moves on as it would with reads, for whoever
    // shares it (standard input).
    ::lseek(fd_, static_cast<off_t>(end), SEEK_SET);
    auto first = reinterpret_cast<std::uintptr_t>(base_);
    slot_->begin.store(first, std::memory_order_release);
    slot_->end.store(first + length, std::memory_order_release);
    return true;
  }

  void unmap() {
    if (base_ == nullptr) return;
    slot_->end.store(0, std::memory_order_release);
    slot_->begin.store(0, std::memory_order_release);
    ::munmap(base_, length_);
    base_ = nullptr;
  }

  int fd_;
  std::uint64_t at_;    // the file position of the next byte handed out
  std::uint64_t size_;  // the file's end as last asked
  std::size_t window_;
  Slot* slot_;
  char* base_ = nullptr;  // the window: file bytes [begin_, begin_ + length_)
  std::uint64_t begin_ = 0;
  std::size_t length_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> MapInput(FileHandle file, std::size_t window) {
  int fd = static_cast<int>(file);
  struct stat st {};
  if (window == 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    return nullptr;
  }
  off_t at = ::lseek(fd, 0, SEEK_CUR);
  if (at < 0 || !installHandler()) return nullptr;
  Slot* slot = claimSlot();
  if (slot == nullptr) return nullptr;
  auto stream = std::make_unique<MappedStream>(
      fd, static_cast<std::uint64_t>(at), static_cast<std::uint64_t>(st.st_size),
      window, slot);
  if (!stream->MapFirst()) {
    // Read from where the handle stood, as if it had never been mapped.
    ::lseek(fd, at, SEEK_SET);
    return nullptr;
  }
  return stream;
}

}  // namespace tarnwick::platform
