#include "logging/record_pool.h"

#include <string>
#include <vector>

#include "util/free_list.h"
#include "util/mutex.h"

namespace logging {

namespace {

struct RecordTag {};

// Storage for the shared_ptr control blocks of pooled records.
template <size_t Size, size_t Align>
struct alignas(Align) RawBlock {
  unsigned char bytes[Size];
};

template <class U>
struct BlockAllocator {
  using value_type = U;
  using Block = RawBlock<sizeof(U), alignof(U)>;
  BlockAllocator() = default;
  template <class V>
  BlockAllocator(const BlockAllocator<V>&) {}
  U* allocate(size_t n) {
    if (n != 1) return std::allocator<U>().allocate(n);
    Block* b = util::FreeList<Block, RecordTag>::Instance().Take();
    if (b == nullptr) b = new Block;
    return reinterpret_cast<U*>(b);
  }
  void deallocate(U* p, size_t n) {
    if (n != 1) return std::allocator<U>().deallocate(p, n);
    util::FreeList<Block, RecordTag>::Instance().Give(reinterpret_cast<Block*>(p));
  }
  template <class V>
  bool operator==(const BlockAllocator<V>&) const {
    return true;
  }
};

// Texts longer than this give their storage back, or to the stash below.
// Records circulate through the logger's queue (up to its limit) and the
// writers' backlogs; each keeping the room of the longest line it ever held
// (4 KB) was most of the peak memory.
constexpr size_t kKeepCapacity = kRoomyText;

// The stash of long texts' buffers: a few dozen at most, each of bounded size.
class RoomyBuffers {
 public:
  static RoomyBuffers& Instance() {
    static RoomyBuffers* const stash = new RoomyBuffers();
    return *stash;
  }
  // False when the stash is full or `s` too large to keep; `s` is then left as it is.
  bool Give(std::string& s) {
    if (s.capacity() > kMaxCapacity) return false;
    util::MutexLock lk(mu_);
    if (idle_.size() >= kMaxIdle) return false;
    s.clear();
    idle_.push_back(std::move(s));
    return true;
  }
  void Take(std::string& s, size_t room) {
    std::string kept;
    {
      util::MutexLock lk(mu_);
      if (idle_.empty()) return;
      kept.swap(idle_.back());
      idle_.pop_back();
    }
    if (kept.capacity() < room) kept.reserve(room);
    s.swap(kept);
  }

 private:
  static constexpr size_t kMaxIdle = 32;
  static constexpr size_t kMaxCapacity = 16384;
  RoomyBuffers() { idle_.reserve(kMaxIdle); }
  util::Mutex mu_;
  std::vector<std::string> idle_ GUARDED_BY(mu_);
};

void Trim(std::string& s) {
  if (s.capacity() > kKeepCapacity) {
    std::string().swap(s);
  } else {
    s.clear();
  }
}

struct RecordRecycler {
  void operator()(LogRecord* r) const {
    if (r->Msg.capacity() <= kKeepCapacity || !RoomyBuffers::Instance().Give(r->Msg)) Trim(r->Msg);
    Trim(r->Source);
    Trim(r->Typestr);
    r->Stream.clear();
    if (r->Buf.capacity() > kKeepCapacity) {
      std::vector<uint8_t>().swap(r->Buf);
    } else {
      r->Buf.clear();
    }
    r->Tail.reset();
    r->Level = 0;
    r->Created = util::ZonedTime{};
    util::FreeList<LogRecord, RecordTag>::Instance().Give(r);
  }
};

}  // namespace

std::shared_ptr<LogRecord> NewPooledLogRecord() {
  LogRecord* r = util::FreeList<LogRecord, RecordTag>::Instance().Take();
  if (r == nullptr) r = new LogRecord();
  return std::shared_ptr<LogRecord>(r, RecordRecycler{}, BlockAllocator<LogRecord>{});
}

void TakeRoomyBuffer(std::string& s, size_t room) { RoomyBuffers::Instance().Take(s, room); }

}  // namespace logging
