// -html: the page of a stream, gathered from the analyzer's events and written
// when the input ends; for a live input also every `every` while it runs, by a
// thread of its own, so that a stream that goes silent still gets its page.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "gnss/analysis_event.h"
#include "html/page_data.h"
#include "html/page_extras.h"
#include "html/page_writer.h"
#include "util/mutex.h"

namespace html {

class HtmlOutput {
 public:
  using Clock = std::chrono::steady_clock;
  // What other observers measured; called on the analysis thread only (from
  // AfterArrival and Finish), so it may read their state without locking.
  using ExtrasSource = std::function<PageExtras()>;

  HtmlOutput(std::string path, std::string input, bool live, Clock::duration every);
  HtmlOutput(const HtmlOutput&) = delete;
  HtmlOutput& operator=(const HtmlOutput&) = delete;
  ~HtmlOutput();

  void OnEvent(const gnss::AnalysisEvent& e) EXCLUDES(mu_);
  // After an arrival of a live input: the extras are taken again when `every`
  // has passed, for the pages written after it.
  void AfterArrival(Clock::time_point now) EXCLUDES(mu_);
  // The last page, once; a live input's thread stops first.
  void Finish() EXCLUDES(mu_);

  void SetExtras(ExtrasSource source) { extras_ = std::move(source); }
  // Pages written so far.
  uint64_t Writes() const { return writes_; }

 private:
  void run() EXCLUDES(mu_);
  void takeExtras() EXCLUDES(mu_);
  // The page of what was gathered so far.
  std::string page() REQUIRES(mu_);
  void write(std::string_view page);

  util::Mutex mu_;
  util::CondVar cv_;
  PageData data_ GUARDED_BY(mu_);
  PageExtras taken_ GUARDED_BY(mu_);    // the extras as last taken
  bool dirty_ GUARDED_BY(mu_) = false;  // events since the last page
  bool stop_ GUARDED_BY(mu_) = false;
  ExtrasSource extras_;
  Clock::duration every_;
  Clock::time_point lastExtras_;
  // Used by the thread, then by Finish after the thread ended.
  PageWriter writer_;
  std::atomic<uint64_t> writes_{0};
  bool finished_ = false;
  std::thread thread_;
};

}  // namespace html
