#include "html/html_output.h"

#include "util/time.h"

namespace html {

namespace {

// A part that nobody filled says what it would need.
void DefaultNotes(PageExtras& x) {
  if (x.sky.empty() && x.skyNote.empty()) {
    x.skyNote = "needs satellite elevations: ephemerides in the stream and the station's position";
  }
  if (x.multipath.empty() && x.completeness.empty() && x.qualityNote.empty()) {
    x.qualityNote = "needs the signal quality section (code and phase of two frequencies)";
  }
  if (x.latency.empty() && x.outages.empty() && x.latencyNote.empty()) {
    x.latencyNote = "needs a live input and the link section (arrival times)";
  }
}

}  // namespace

HtmlOutput::HtmlOutput(std::string path, std::string input, bool live, Clock::duration every)
    : data_(std::move(input), live),
      every_(every),
      lastExtras_(Clock::now()),
      writer_(std::move(path)) {
  if (live) thread_ = std::thread([this] { run(); });
}

HtmlOutput::~HtmlOutput() { Finish(); }

void HtmlOutput::OnEvent(const gnss::AnalysisEvent& e) {
  util::MutexLock lk(mu_);
  data_.OnEvent(e);
  dirty_ = true;
}

void HtmlOutput::AfterArrival(Clock::time_point now) {
  if (!extras_ || now - lastExtras_ < every_) return;
  lastExtras_ = now;
  takeExtras();
}

void HtmlOutput::takeExtras() {
  PageExtras x = extras_ ? extras_() : PageExtras{};
  util::MutexLock lk(mu_);
  taken_ = std::move(x);
}

void HtmlOutput::run() {
  for (;;) {
    std::string text;
    {
      util::MutexLock lk(mu_);
      if (!stop_) cv_.WaitFor(mu_, every_);
      if (stop_) return;
      if (!dirty_) continue;
      dirty_ = false;
      text = page();
    }
    write(text);
  }
}

void HtmlOutput::Finish() {
  if (finished_) return;
  finished_ = true;
  if (thread_.joinable()) {
    {
      util::MutexLock lk(mu_);
      stop_ = true;
    }
    cv_.SignalAll();
    thread_.join();
  }
  takeExtras();
  std::string text;
  {
    util::MutexLock lk(mu_);
    text = page();
  }
  write(text);
}

std::string HtmlOutput::page() {
  PageExtras x = taken_;
  DefaultNotes(x);
  const util::Time now = util::Time::Now();
  return PageText(data_.Json(x, now.sec * 1000 + now.nsec / 1000000));
}

void HtmlOutput::write(std::string_view text) {
  if (writer_.Write(text)) ++writes_;
}

}  // namespace html
