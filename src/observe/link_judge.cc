#include "observe/link_judge.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <variant>

#include "gnss/leap_seconds.h"
#include "gnss/rtcm_time.h"
#include "observe/json_out.h"
#include "rtcm/bit_reader.h"
#include "rtcm/message.h"
#include "rtcm/msm_signals.h"
#include "util/sprintf.h"

namespace observe {

namespace {

// The analyzer's times of GLONASS epochs take GPS - UTC as this; GLONASS time
// itself is UTC + 3 h, whatever the leap seconds.
constexpr int kGloPlacedLeap = 18;
// A message's arrivals closer than this belong to one sending (a burst).
constexpr double kBurstSeconds = 0.05;
// A message is judged silent only once this many of its gaps are known, unless
// 1013 announced its interval.
constexpr size_t kGapsToJudge = 3;
constexpr double kSilentIntervals = 3;

// The report's order of systems.
constexpr rtcm::MsmSystem kOrder[] = {rtcm::MsmSystem::kGps,     rtcm::MsmSystem::kGlonass,
                                      rtcm::MsmSystem::kGalileo, rtcm::MsmSystem::kBeiDou,
                                      rtcm::MsmSystem::kQzss,    rtcm::MsmSystem::kSbas,
                                      rtcm::MsmSystem::kNavic};

double Seconds(int64_t ms) { return static_cast<double>(ms) / 1000.0; }

// "0.250 s", "12.4 s", "143 s": the precision that matters at the size.
std::string SecondsText(double s) {
  if (std::fabs(s) >= 100) return util::Sprintf("%.0f s", s);
  if (std::fabs(s) >= 10) return util::Sprintf("%.1f s", s);
  return util::Sprintf("%.3f s", s);
}

std::string WhatText(const OutageNote& n) {
  if (n.msg == 0) return "no data";
  return util::Sprintf("message %d silent (interval %s)", n.msg, SecondsText(n.interval));
}

std::string ClockText(const util::Time& t) {
  const util::CivilTime c = t.Civil();
  return util::Sprintf("%04d-%02d-%02d %02d:%02d:%02d UTC", c.year, c.month, c.day, c.hour,
                       c.minute, c.second);
}

}  // namespace

std::string IsoMillis(const util::Time& t) {
  const util::CivilTime c = t.Civil();
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02d:%02d:%02d.%03dZ",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second,
                c.nsec / 1000000);
  return buf;
}

std::string OutageLine(const OutageNote& n) {
  if (!n.Ended()) {
    return "rtcmscope: outage: " + WhatText(n) + " for " + SecondsText(n.seconds) + ", since " +
           ClockText(n.start);
  }
  return "rtcmscope: outage over: " + WhatText(n) + " for " + SecondsText(n.seconds) + ", " +
         ClockText(n.start) + " to " + ClockText(n.end) +
         (n.inputEnded ? " (the input ended)" : "");
}

std::string StatusLine(const StatusNote& n) {
  std::string line = util::Sprintf("rtcmscope: status: %.0f B/s, %.1f msg/s, latency ",
                                   n.bytesPerSecond, n.messagesPerSecond);
  line += n.latencyMedian ? SecondsText(*n.latencyMedian) : std::string("-");
  line += ", satellites";
  if (n.satellites.empty()) line += " -";
  for (const auto& [name, count] : n.satellites) line += util::Sprintf(" %s %d", name, count);
  line += ", last message ";
  line += n.lastMessageAge ? SecondsText(*n.lastMessageAge) + " ago" : std::string("none");
  line += util::Sprintf(", %d CRC failures", n.crcFailures);
  return line;
}

void OutageJson(const OutageNote& n, JsonOut& out) {
  out.Room(512);
  out.Key("what");
  out.Raw(n.msg == 0 ? "\"input\"" : "\"message\"");
  if (n.msg != 0) {
    out.Key("msg");
    out.U64(n.msg);
    out.Key("interval");
    out.Fixed(n.interval, 3);
  }
  out.Key("state");
  out.Raw(n.Ended() ? "\"end\"" : "\"start\"");
  out.Key("start");
  out.Str(IsoMillis(n.start));
  if (n.Ended()) {
    out.Key("end");
    out.Str(IsoMillis(n.end));
    out.Key("input_ended");
    out.Bool(n.inputEnded);
  }
  out.Key("seconds");
  out.Fixed(n.seconds, 3);
}

void StatusJson(const StatusNote& n, JsonOut& out) {
  out.Room(1024);
  out.Key("time");
  out.Str(IsoMillis(n.time));
  out.Key("period");
  out.Fixed(n.seconds, 3);
  out.Key("bytes");
  out.U64(n.bytes);
  out.Key("bytes_per_s");
  out.Fixed(n.bytesPerSecond, 1);
  out.Key("messages_per_s");
  out.Fixed(n.messagesPerSecond, 2);
  out.Key("latency_median");
  if (n.latencyMedian) {
    out.Fixed(*n.latencyMedian, 3);
  } else {
    out.Null();
  }
  out.Key("satellites");
  out.Char('{');
  bool first = true;
  for (const auto& [name, count] : n.satellites) {
    if (!first) out.Char(',');
    first = false;
    out.Char('"');
    out.Short(name);
    out.Raw("\":");
    out.U64(static_cast<uint64_t>(count));
  }
  out.Char('}');
  out.Key("last_message_age");
  if (n.lastMessageAge) {
    out.Fixed(*n.lastMessageAge, 3);
  } else {
    out.Null();
  }
  out.Key("crc_failures");
  out.U64(n.crcFailures);
}

LinkJudge::LinkJudge(Settings settings, Sinks sinks)
    : settings_(std::move(settings)), sinks_(std::move(sinks)) {
  const util::Time t = now();
  lastByte_ = t;
  periodStart_ = t;
  if (settings_.statusSeconds > 0) {
    nextStatus_ = t.AddMillis(std::llround(settings_.statusSeconds * 1000));
  }
}

void LinkJudge::Arrival(size_t n) {
  arrival_ = now();
  bytes_ += n;
  periodBytes_ += n;
  if (settings_.live && noData_) {
    noData_ = false;
    endOutage(0, 0, lastByte_, false);
    // Every message was silent with the input: each one's silence starts anew.
    for (auto& [msg, m] : messages_) m.silentFrom = arrival_;
  }
  lastByte_ = arrival_;
}

void LinkJudge::Tick() {
  if (finished_) return;
  const util::Time t = now();
  if (settings_.live && !noData_ && t.SecondsSince(lastByte_) >= settings_.outageSeconds) {
    noData_ = true;
    startOutage(0, 0, lastByte_);
  }
  if (settings_.statusSeconds > 0 && t >= nextStatus_) status();
}

void LinkJudge::Finish() {
  if (finished_) return;
  finished_ = true;
  if (!settings_.live) return;
  if (noData_) endOutage(0, 0, lastByte_, true);
  noData_ = false;
  for (auto& [msg, m] : messages_) {
    if (m.out) endOutage(msg, intervalOf(m), m.outStart, true);
    m.out = false;
  }
}

void LinkJudge::OnEvent(const gnss::AnalysisEvent& e) {
  if (e.kind == gnss::EventKind::kCrcError) ++crcFailures_;
  if (e.kind != gnss::EventKind::kFrame || e.frame == nullptr) return;
  if (arrival_.IsZero()) arrival_ = now();  // events without Arrival: a test's analyzer
  frame(*e.frame);
}

void LinkJudge::frame(const gnss::FrameInfo& f) {
  ++frames_;
  ++periodFrames_;
  lastFrame_ = arrival_;
  anyFrame_ = true;
  if (f.decoded != nullptr && !f.decodeFailed) {
    if (const auto* p = std::get_if<rtcm::SystemParameters>(&f.decoded->record)) {
      // A station that does not know sends 0: none has been right since 1981.
      if (p->leap_seconds > 0) leap_ = p->leap_seconds;
      for (size_t i = 0; i < p->announced_read; ++i) {
        const auto& a = p->announced[i];
        if (a.interval > 0) messages_[a.msg].announced = a.interval;
      }
    }
  }
  size_t sys = 0;
  util::Time utc;
  uint64_t mask = 0;
  bool last = true;
  const bool observation = epochOf(f, sys, utc, mask, last);
  if (observation && settings_.live) latency(sys, utc, mask, last);
  message(f.msgid, observation ? &utc : nullptr);
}

bool LinkJudge::epochOf(const gnss::FrameInfo& f, size_t& sys, util::Time& utc, uint64_t& mask,
                        bool& last) {
  util::Time gps;
  bool glonass = false;
  if (rtcm::MsmSystemOf(f.msgid) != rtcm::MsmSystem::kNone) {
    // The header is read here, from the frame: the bodies need not be decoded.
    rtcm::MsmHeader h;
    if (f.frame.size() < 6) return false;
    rtcm::BitReader r(f.frame.subspan(3, f.frame.size() - 6));
    h.msg = static_cast<uint16_t>(r.U(12));
    h.station = static_cast<uint16_t>(r.U(12));
    h.epoch_time = static_cast<uint32_t>(r.U(30));
    h.multiple = static_cast<uint8_t>(r.U(1));
    r.Skip(3 + 7 + 2 + 2 + 1 + 3);
    h.sat_mask = r.U(64);
    if (!r.ok() || h.msg != f.msgid) return false;
    glonass = h.System() == rtcm::MsmSystem::kGlonass;
    const bool inRange =
        glonass ? (h.epoch_time & ((1u << 27) - 1)) < 86400000u : h.epoch_time < gnss::kWeekMs;
    if (!inRange) return false;
    gps = gnss::TOW2Time(f.time, h.GpsTow());
    sys = static_cast<size_t>(h.System());
    mask = h.sat_mask;
    last = h.multiple == 0;
  } else if (const auto* o = f.decoded == nullptr
                                 ? nullptr
                                 : std::get_if<rtcm::LegacyObservations>(&f.decoded->record)) {
    const std::optional<rtcm::DecodeFailure>& fail = f.decoded->failure;
    glonass = o->Glonass();
    if (fail && fail->reason == rtcm::DecodeFailure::Reason::kShort &&
        fail->stoppedAtBit < (glonass ? 61u : 64u)) {
      return false;
    }
    const util::Time ref = legacyPlaced_ ? legacyRef_ : f.time;
    const auto tow =
        o->GpsTow(static_cast<uint32_t>(std::llround(gnss::Time2GpsT(ref) * 1000)) % gnss::kWeekMs);
    if (!tow) return false;
    gps = gnss::TOW2Time(ref, *tow);
    legacyRef_ = gps;
    legacyPlaced_ = true;
    sys = static_cast<size_t>(glonass ? rtcm::MsmSystem::kGlonass : rtcm::MsmSystem::kGps);
    for (size_t i = 0; i < o->sats_read; ++i) {
      const unsigned id = o->sats[i].sat;
      if (id >= 1 && id <= 64) mask |= uint64_t{1} << (64 - id);
    }
    last = o->sync == 0;
  } else {
    return false;
  }
  const int leap = glonass ? kGloPlacedLeap : leap_.value_or(gnss::GpsMinusUtc(gps));
  utc = gps.AddSeconds(-leap);
  return sys < kSystems;
}

void LinkJudge::latency(size_t sys, const util::Time& utc, uint64_t mask, bool last) {
  SystemState& s = systems_[sys];
  const int64_t ms = std::llround(arrival_.SecondsSince(utc) * 1000);
  s.latency.Add(ms);
  s.sinceTaken.Add(ms);
  periodLatency_.Add(ms);
  if (s.anyEpoch && utc < s.lastEpoch) ++s.outOfOrder;
  if (!s.anyEpoch || utc > s.lastEpoch) s.lastEpoch = utc;
  s.anyEpoch = true;
  if (utc != s.maskEpoch) {
    // A new epoch: the one before is as whole as it will be.
    if (s.mask != 0) s.satellites = std::popcount(s.mask);
    s.maskEpoch = utc;
    s.mask = 0;
  }
  s.mask |= mask;
  // The last message of the epoch, of any system, closes every system's epoch.
  if (!last) return;
  for (SystemState& other : systems_) {
    if (other.mask != 0 && other.maskEpoch == utc) other.satellites = std::popcount(other.mask);
  }
}

void LinkJudge::message(uint16_t msg, const util::Time* epoch) {
  MessageState& m = messages_[msg];
  const bool first = m.lastArrival.IsZero();
  if (settings_.live && m.out) {
    m.out = false;
    endOutage(msg, intervalOf(m), m.outStart, false);
  }
  // A new sending: an observation message of another epoch, any other after a pause.
  double gap = -1;
  if (epoch != nullptr) {
    if (m.hasEpoch && *epoch > m.lastEpoch) gap = epoch->SecondsSince(m.lastEpoch);
    if (!m.hasEpoch || *epoch > m.lastEpoch) m.lastEpoch = *epoch;
    m.hasEpoch = true;
  } else if (!first) {
    const double since = arrival_.SecondsSince(m.lastArrival);
    if (since > kBurstSeconds) gap = since;
  }
  if (gap > 0) {
    m.gaps[m.nextGap] = gap;
    m.nextGap = (m.nextGap + 1) % kGaps;
    m.ngaps = std::min(m.ngaps + 1, kGaps);
  }
  m.lastArrival = arrival_;
  m.silentFrom = arrival_;
  if (settings_.live) silences(msg);
}

double LinkJudge::intervalOf(const MessageState& m) const {
  if (m.announced > 0) return m.announced;
  if (m.ngaps < kGapsToJudge) return 0;
  std::array<double, kGaps> g = m.gaps;
  auto mid = g.begin() + static_cast<std::ptrdiff_t>(m.ngaps / 2);
  std::nth_element(g.begin(), mid, g.begin() + static_cast<std::ptrdiff_t>(m.ngaps));
  return *mid;
}

void LinkJudge::silences(uint16_t msg) {
  for (auto& [other, m] : messages_) {
    if (other == msg || m.out || m.lastArrival.IsZero()) continue;
    const double interval = intervalOf(m);
    if (interval <= 0) continue;
    if (arrival_.SecondsSince(m.silentFrom) > kSilentIntervals * interval) {
      m.out = true;
      m.outStart = m.silentFrom;
      startOutage(other, interval, m.silentFrom);
    }
  }
}

void LinkJudge::startOutage(uint16_t msg, double interval, const util::Time& start) {
  ++outageCount_;
  const util::Time t = msg == 0 ? now() : arrival_;
  if (outages_.size() < kKeptOutages) outages_.push_back({msg, start, {}, 0, true});
  OutageNote n;
  n.msg = msg;
  n.interval = interval;
  n.start = start;
  n.seconds = t.SecondsSince(start);
  if (sinks_.outage) sinks_.outage(n);
}

void LinkJudge::endOutage(uint16_t msg, double interval, const util::Time& start, bool inputEnded) {
  OutageNote n;
  n.msg = msg;
  n.interval = interval;
  n.start = start;
  n.end = inputEnded ? now() : arrival_;
  n.seconds = n.end.SecondsSince(start);
  n.inputEnded = inputEnded;
  for (Outage& o : outages_) {
    if (o.open && o.msg == msg && o.start == start) {
      o.open = false;
      o.end = n.end;
      o.seconds = n.seconds;
    }
  }
  if (sinks_.outage) sinks_.outage(n);
}

void LinkJudge::status() {
  const util::Time t = now();
  StatusNote n;
  n.time = t;
  n.seconds = t.SecondsSince(periodStart_);
  const double period = n.seconds > 0 ? n.seconds : 1;
  n.bytes = bytes_;
  n.bytesPerSecond = static_cast<double>(periodBytes_) / period;
  n.messagesPerSecond = static_cast<double>(periodFrames_) / period;
  if (settings_.live && periodLatency_.Count() > 0) {
    n.latencyMedian = Seconds(periodLatency_.Quantile(0.5));
  }
  for (rtcm::MsmSystem s : kOrder) {
    const SystemState& st = systems_[static_cast<size_t>(s)];
    if (st.anyEpoch)
      n.satellites.emplace_back(rtcm::MsmSystemName(static_cast<rtcm::MsmSystem>(s)),
                                st.satellites);
  }
  if (anyFrame_) n.lastMessageAge = t.SecondsSince(lastFrame_);
  n.crcFailures = crcFailures_;
  periodStart_ = t;
  periodBytes_ = 0;
  periodFrames_ = 0;
  periodLatency_.Clear();
  const util::Time next = nextStatus_.AddMillis(std::llround(settings_.statusSeconds * 1000));
  nextStatus_ = next > t ? next : t.AddMillis(std::llround(settings_.statusSeconds * 1000));
  if (sinks_.status) sinks_.status(n);
}

std::vector<LinkJudge::SystemFigures> LinkJudge::Systems() const {
  std::vector<SystemFigures> out;
  for (rtcm::MsmSystem s : kOrder) {
    const SystemState& st = systems_[static_cast<size_t>(s)];
    if (st.latency.Count() == 0) continue;
    SystemFigures f;
    f.name = rtcm::MsmSystemName(static_cast<rtcm::MsmSystem>(s));
    f.messages = st.latency.Count();
    f.median = Seconds(st.latency.Quantile(0.5));
    f.p95 = Seconds(st.latency.Quantile(0.95));
    f.max = Seconds(st.latency.Max());
    f.outOfOrder = st.outOfOrder;
    f.satellites = st.satellites;
    f.sumSeconds = st.latency.SumMs() / 1000.0;
    out.push_back(f);
  }
  return out;
}

std::vector<std::pair<const char*, double>> LinkJudge::TakeLatency() {
  std::vector<std::pair<const char*, double>> out;
  for (rtcm::MsmSystem s : kOrder) {
    SystemState& st = systems_[static_cast<size_t>(s)];
    if (st.sinceTaken.Count() == 0) continue;
    out.emplace_back(rtcm::MsmSystemName(s), Seconds(st.sinceTaken.Quantile(0.5)));
    st.sinceTaken.Clear();
  }
  return out;
}

uint64_t LinkJudge::OutOfOrder() const {
  uint64_t n = 0;
  for (const SystemState& s : systems_) n += s.outOfOrder;
  return n;
}

std::vector<std::string> LinkJudge::Lines() const {
  if (!settings_.live) return {};
  std::vector<std::string> lines;
  const std::vector<SystemFigures> systems = Systems();
  if (systems.empty()) {
    lines.push_back("link: latency: no observation messages");
  } else {
    lines.push_back("link: latency of observation messages (arrival - epoch, UTC):");
    lines.push_back("  GNSS  messages     median        95 %        max  out of order");
    for (const SystemFigures& f : systems) {
      lines.push_back(util::Sprintf("  %-4s  %8d  %9.3f s  %9.3f s  %9.3f s  %12d", f.name,
                                    f.messages, f.median, f.p95, f.max, f.outOfOrder));
    }
  }
  lines.push_back(util::Sprintf("link: outages: %d", outageCount_));
  for (const Outage& o : outages_) {
    const std::string what = o.msg == 0 ? "no data" : util::Sprintf("message %d silent", o.msg);
    lines.push_back(util::Sprintf("  %-20s  %s to %s  %s", what, ClockText(o.start),
                                  o.open ? std::string("the end") : ClockText(o.end),
                                  o.open ? std::string("open") : SecondsText(o.seconds)));
  }
  if (outageCount_ > outages_.size()) {
    lines.push_back(util::Sprintf("  and %d more", outageCount_ - outages_.size()));
  }
  return lines;
}

void LinkJudge::Json(JsonOut& out) const {
  if (!settings_.live) return;
  const std::vector<SystemFigures> systems = Systems();
  out.Room(256 + 192 * systems.size() + 160 * outages_.size());
  out.Key("link");
  out.Raw("{\"latency\":{");
  bool first = true;
  for (const SystemFigures& f : systems) {
    if (!first) out.Char(',');
    first = false;
    out.Char('"');
    out.Short(f.name);
    out.Raw("\":{\"messages\":");
    out.U64(f.messages);
    out.Key("median");
    out.Fixed(f.median, 3);
    out.Key("p95");
    out.Fixed(f.p95, 3);
    out.Key("max");
    out.Fixed(f.max, 3);
    out.Key("out_of_order");
    out.U64(f.outOfOrder);
    out.Char('}');
  }
  out.Char('}');
  out.Key("out_of_order");
  out.U64(OutOfOrder());
  out.Key("outage_count");
  out.U64(outageCount_);
  out.Key("outages");
  out.Char('[');
  first = true;
  for (const Outage& o : outages_) {
    if (!first) out.Char(',');
    first = false;
    out.Raw("{\"what\":");
    out.Raw(o.msg == 0 ? "\"input\"" : "\"message\"");
    if (o.msg != 0) {
      out.Key("msg");
      out.U64(o.msg);
    }
    out.Key("start");
    out.Str(IsoMillis(o.start));
    out.Key("end");
    if (o.open) {
      out.Null();
    } else {
      out.Str(IsoMillis(o.end));
    }
    out.Key("seconds");
    if (o.open) {
      out.Null();
    } else {
      out.Fixed(o.seconds, 3);
    }
    out.Char('}');
  }
  out.Raw("]}");
}

void LinkJudge::Figures(std::vector<Figure>& out) const {
  if (!settings_.live) return;
  const std::vector<SystemFigures> systems = Systems();
  if (!systems.empty()) {
    double worst = systems.front().p95;
    for (const SystemFigures& f : systems) worst = std::max(worst, f.p95);
    out.push_back({"latency95", worst});
  }
  out.push_back({"outages", static_cast<double>(outageCount_)});
}

}  // namespace observe
