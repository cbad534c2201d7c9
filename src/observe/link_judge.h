// How a live input's link behaves: the latency of every observation message
// (its arrival on the system clock minus its epoch in UTC) per system, the
// messages that come out of time order, outages (no byte for a while, a
// message type silent for more than three of its intervals) and a periodic
// status. Outages and status go out as notes while the input runs; the
// figures end up in the summary's section of the link.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "observe/latency_histogram.h"
#include "observe/summary_section.h"
#include "util/time.h"

namespace observe {

// One outage, at its start (no `end` yet) or at its end.
struct OutageNote {
  uint16_t msg = 0;         // 0: no byte of the input came; else the silent message type
  double interval = 0;      // a message's interval (s) that the silence is measured in
  util::Time start;         // the last byte or message before the silence
  util::Time end;           // zero at the start
  double seconds = 0;       // at the start the silence so far, at the end its length
  bool inputEnded = false;  // the end of the input ended it, not data
  bool Ended() const { return !end.IsZero(); }
};

struct StatusNote {
  util::Time time;
  double seconds = 0;  // the period the rates are taken over
  double bytesPerSecond = 0;
  double messagesPerSecond = 0;
  std::optional<double> latencyMedian;                  // s, of the period's observation messages
  std::vector<std::pair<const char*, int>> satellites;  // per system, its latest whole epoch
  std::optional<double> lastMessageAge;                 // s; none before the first frame
  uint64_t crcFailures = 0;                             // since the start
  uint64_t bytes = 0;                                   // since the start
};

// "rtcmscope: outage: ..." without a line end.
std::string OutageLine(const OutageNote& n);
std::string StatusLine(const StatusNote& n);
// The note's fields as `,"key":value` pairs (room made here).
void OutageJson(const OutageNote& n, JsonOut& out);
void StatusJson(const StatusNote& n, JsonOut& out);
// "2026-12-16T16:43:04.123Z".
std::string IsoMillis(const util::Time& t);

class LinkJudge : public SummarySection {
 public:
  using Clock = std::function<util::Time()>;
  struct Settings {
    // The input is live: latency and outages are judged. Otherwise only the
    // status comes (when asked for).
    bool live = true;
    double outageSeconds = 10;  // no byte this long is an outage
    double statusSeconds = 0;   // 0: no status
    Clock clock;                // the system clock (UTC) when empty
  };
  struct Sinks {
    std::function<void(const OutageNote&)> outage;
    std::function<void(const StatusNote&)> status;
  };

  // One system's latency (s) and satellites.
  struct SystemFigures {
    const char* name = "";
    uint64_t messages = 0;                // with a latency
    double median = 0, p95 = 0, max = 0;  // s
    uint64_t outOfOrder = 0;
    int satellites = 0;  // latest whole epoch
    double sumSeconds = 0;
  };

  LinkJudge(Settings settings, Sinks sinks);

  // Bytes have arrived: the clock is read once for them, before the frames in
  // them are analysed, and their latency counts from that instant.
  void Arrival(size_t n);
  // Looked at between reads, with or without data: the outage of no data
  // starts here, and the status goes out when due.
  void Tick();
  // The input has ended: outages still open end here.
  void Finish();

  // Needs the records of legacy observables and 1013 (the analyzer's
  // DecodeRecordsForEvents); MSM headers it reads from the frame itself.
  void OnEvent(const gnss::AnalysisEvent& e) override;
  std::vector<std::string> Lines() const override;
  void Json(JsonOut& out) const override;
  void Figures(std::vector<Figure>& out) const override;

  // Systems with observation messages, in a fixed order.
  std::vector<SystemFigures> Systems() const;
  // Each system's median latency (s) of the messages since the last call, in
  // the order of Systems(); a system without such messages is left out.
  std::vector<std::pair<const char*, double>> TakeLatency();

  // An outage as kept for the summary: the first kKeptOutages of them.
  struct Outage {
    uint16_t msg = 0;  // 0: no data
    util::Time start, end;
    double seconds = 0;
    bool open = false;
  };
  const std::vector<Outage>& Outages() const { return outages_; }
  uint64_t OutOfOrder() const;
  uint64_t Bytes() const { return bytes_; }

 private:
  static constexpr size_t kSystems = 8;  // rtcm::MsmSystem's values
  static constexpr size_t kGaps = 15;    // a message's last gaps its interval is the median of
  static constexpr size_t kKeptOutages = 100;

  struct SystemState {
    LatencyHistogram latency;
    LatencyHistogram sinceTaken;  // since the last TakeLatency
    util::Time lastEpoch;         // UTC
    bool anyEpoch = false;
    uint64_t outOfOrder = 0;
    util::Time maskEpoch;  // the epoch the mask gathers
    uint64_t mask = 0;     // its satellites so far
    int satellites = 0;  // of the latest whole epoch (closed by the last message or the next epoch)
  };
  struct MessageState {
    util::Time lastArrival;
    util::Time silentFrom;  // the later of its last arrival and the stream's last pause
    util::Time lastEpoch;   // observation messages: the data's own time, UTC
    bool hasEpoch = false;
    std::array<double, kGaps> gaps{};
    size_t ngaps = 0, nextGap = 0;
    double announced = 0;  // 1013's interval, s; 0 if none
    bool out = false;
    util::Time outStart;
  };
  util::Time now() const { return settings_.clock ? settings_.clock() : util::Time::Now(); }
  void frame(const gnss::FrameInfo& f);
  // The epoch (UTC) of an observation message, and its system; none for any other message.
  bool epochOf(const gnss::FrameInfo& f, size_t& sys, util::Time& utc, uint64_t& mask, bool& last);
  void latency(size_t sys, const util::Time& utc, uint64_t mask, bool last);
  void message(uint16_t msg, const util::Time* epoch);
  // Other types' silences, seen from a frame of `msg` that arrived now.
  void silences(uint16_t msg);
  double intervalOf(const MessageState& m) const;
  void startOutage(uint16_t msg, double interval, const util::Time& start);
  void endOutage(uint16_t msg, double interval, const util::Time& start, bool inputEnded);
  void status();

  Settings settings_;
  Sinks sinks_;
  std::array<SystemState, kSystems> systems_{};
  std::map<uint16_t, MessageState> messages_;
  util::Time arrival_;    // of the bytes being analysed
  util::Time lastByte_;   // arrival of the last bytes (the start before any)
  util::Time lastFrame_;  // arrival of the last good frame
  bool anyFrame_ = false;
  bool noData_ = false;  // the outage of no data is open
  uint64_t bytes_ = 0;
  uint64_t frames_ = 0;
  uint64_t crcFailures_ = 0;
  std::optional<int> leap_;  // GPS - UTC from 1013
  util::Time legacyRef_;     // the last legacy epoch placed (GPS), for the next one
  bool legacyPlaced_ = false;
  std::vector<Outage> outages_;  // the first kKeptOutages
  uint64_t outageCount_ = 0;
  // Status: the period's start and counts.
  util::Time nextStatus_;
  util::Time periodStart_;
  uint64_t periodBytes_ = 0;
  uint64_t periodFrames_ = 0;
  LatencyHistogram periodLatency_;
  bool finished_ = false;
};

}  // namespace observe
