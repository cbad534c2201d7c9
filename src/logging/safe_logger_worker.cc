// The worker side of SafeLogger: the one task that takes the queue's entries and
// calls the writers.
#include <chrono>
#include <thread>
#include <vector>

#include "logging/safe_logger.h"
#include "util/platform.h"

namespace logging {

namespace {

// Entries taken under one lock. Taken entries no longer count against the
// queue's limit, so a small batch keeps that limit honest.
constexpr size_t kBatch = 64;

// How long the worker lingers once the queue runs empty before it flushes and
// sleeps. A caller logging fast keeps the worker on the queue's heels; without
// this pause it would sleep and be woken every few records, and the wake-ups
// cost more than the writing.
constexpr auto kGather = std::chrono::milliseconds(1);

}  // namespace

// The overflow warning shows whole milliseconds: a coarse clock serves and
// costs a fraction of a precise one on every writer call.
using util::CoarseMonotonicNs;

void SafeLogger::setCurWrite(ILogWriter* w) {
  const int64_t now = CoarseMonotonicNs();
  util::MutexLock lk(cur_mu_);
  cur_write = w;
  cur_write_start_t = now;
}

std::pair<ILogWriter*, int64_t> SafeLogger::curWrite() {
  ILogWriter* w;
  int64_t t;
  {
    util::MutexLock lk(cur_mu_);
    w = cur_write;
    t = cur_write_start_t;
  }
  return {w, w == nullptr ? 0 : (CoarseMonotonicNs() - t) / 1000000};
}

void SafeLogger::takeNewWriters(std::vector<std::shared_ptr<ILogWriter>>& writers) {
  util::MutexLock lk(writers_mu_);
  if (!writers_added_) return;
  writers = writers_;
  writers_added_ = false;
}

void SafeLogger::worker() {
  struct ExitGuard {
    SafeLogger* l;
    ~ExitGuard() { l->workerExit(); }
  } guard{this};

  std::vector<std::shared_ptr<ILogWriter>> writers;
  auto refresh = [&] { takeNewWriters(writers); };
  auto flushAll = [&] {
    for (const auto& w : writers) {
      setCurWrite(w.get());
      w->Flush();
    }
  };
  bool dirty = false;
  std::vector<Entry> batch;
  batch.reserve(kBatch);
  bool ended = false;
  try {
    while (!ended) {
      batch.clear();
      if (queue_.TryPopBatch(batch, kBatch) == 0 && dirty) {
        std::this_thread::sleep_for(kGather);
        // The writers flush once the queue stays empty, before the worker waits.
        if (queue_.TryPopBatch(batch, kBatch) == 0) {
          flushAll();
          dirty = false;
        }
      }
      // Nothing closes the queue, so this returns with entries.
      if (batch.empty()) queue_.PopBatch(batch, kBatch);
      // Writers come before the first record, so a look per batch finds them in time.
      refresh();
      for (Entry& e : batch) {
        if (e.kind == Entry::Kind::End) {
          ended = true;
          break;
        }
        if (e.kind == Entry::Kind::Flush) {
          flushAll();
          dirty = false;
          answerFlush(e.flush_seq);
          continue;
        }
        if (e.rec->Tail) {
          // Nobody else holds the record yet.
          e.rec->Tail->AppendTo(e.rec->Msg);
          e.rec->Tail.reset();
        }
        const LogRecordPtr rec = std::move(e.rec);
        for (const auto& w : writers) {
          setCurWrite(w.get());
          w->LogWrite(rec);
        }
        written_records_.fetch_add(1, std::memory_order_release);
        dirty = true;
      }
    }
  } catch (...) {
    // A writer's fault ends the worker, but what every writer holds still goes out.
    refresh();
    for (const auto& w : writers) {
      try {
        w->Close();
      } catch (...) {
      }
    }
    throw;
  }
  refresh();
  for (const auto& w : writers) {
    setCurWrite(w.get());
    w->Close();
  }
}

void SafeLogger::answerFlush(uint64_t seq) {
  util::MutexLock lk(flush_mu_);
  if (seq > flushed_seq_) flushed_seq_ = seq;
  flush_cv_.SignalAll();
}

void SafeLogger::workerExit() {
  worker_running_.store(false);
  // Callers waiting for room would wait for good.
  queue_.ConsumerGone();
  {
    util::MutexLock lk(flush_mu_);
    flush_cv_.SignalAll();
  }
  closeW.Done();
}

}  // namespace logging
