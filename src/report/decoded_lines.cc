#include "report/decoded_lines.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <variant>

#include "gis/geodetic.h"
#include "gnss/rtcm_time.h"
#include "util/fixed_text.h"
#include "util/sprintf.h"

namespace report {

namespace {

using Line = gnss::GnssRtcmAnalyzer::DecodedLine;

constexpr double kLightSpeed = 299792458.0;

// The fewest digits that read back as the same double.
void AppendShortest(std::string& out, double v) {
  char buf[32];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void AppendSat(std::string& out, char letter, int64_t id) {
  util::AppendF(out, "%c%02d", letter, id);
}

// "msgid:N, t:YYYY-MM-DD hh:mm:ss"
std::string Head(uint16_t msgid, const util::Time& t) {
  std::string s = util::Sprintf("msgid:%d, t:", msgid);
  util::AppendDateTimeString2(s, t);
  return s;
}

template <class Rec>
void AppendFields(std::string& out, std::span<const rtcm::Field<Rec>> table, const Rec& r,
                  const char* sep, bool stepDecimals) {
  for (const rtcm::Field<Rec>& f : table) {
    out += sep;
    out += f.name;
    out += ':';
    if (!f.real) {
      util::AppendF(out, "%d", r.*f.integer);
    } else if (const int d = stepDecimals ? rtcm::StepDecimals(f.scale) : -1; d >= 0) {
      util::AppendFixed(out, r.*f.real, d);
    } else {
      AppendShortest(out, r.*f.real);
    }
  }
}

char LetterOf(const rtcm::GpsEphemeris& e) { return e.msg == 1044 ? 'J' : 'G'; }
char LetterOf(const rtcm::GloEphemeris&) { return 'R'; }
char LetterOf(const rtcm::BdsEphemeris&) { return 'C'; }
char LetterOf(const rtcm::GalEphemeris&) { return 'E'; }
char LetterOf(const rtcm::NavicEphemeris&) { return 'I'; }

template <class Eph>
void Ephemeris(const Eph& e, const std::string& head, std::vector<Line>& out) {
  std::string s = head + ", sat:";
  AppendSat(s, LetterOf(e), e.sat);
  AppendFields(s, rtcm::FieldsOf(e), e, ", ", false);
  out.push_back({gnss::kPrintMain, std::move(s)});
}

// The MSM details' columns: a value "%.3f" right-aligned in 13 and a blank, a
// fine value "(%.4f)" in 14, lock and half-cycle indicators and the CNR left
// in 10; a column the message does not carry is blank.
constexpr const char* kBlank14 = "              ";
constexpr const char* kBlank10 = "          ";

void AppendValue(std::string& out, std::optional<double> v) {
  if (v && *v != 0) {
    util::AppendF(out, "%13.3f ", *v);
  } else {
    out += kBlank14;
  }
}

void Legacy(const rtcm::LegacyObservations& o, uint16_t msgid, const util::Time& ref,
            uint32_t lastTow, std::vector<Line>& out) {
  const std::optional<uint32_t> tow = o.GpsTow(lastTow);
  std::string s = Head(msgid, tow ? gnss::TOW2Time(ref, *tow) : gnss::TOW2Time(ref, lastTow));
  util::AppendF(s, ", staid:%d, epoch_time:%d, sync:%d, nsat:%d, smoothing:%d/%d", o.station,
                o.epoch_time, o.sync, o.nsat, o.smoothing, o.smoothing_interval);
  out.push_back({gnss::kPrintMain, std::move(s)});
  std::string d = "details:\n";
  const char letter = o.Glonass() ? 'R' : 'G';
  for (size_t i = 0; i < o.sats_read; ++i) {
    const rtcm::LegacySat& sat = o.sats[i];
    AppendSat(d, letter, sat.sat);
    d += "\tRoughR \t";
    for (int band = 1; band <= (o.HasL2() ? 2 : 1); ++band) {
      d += o.SignalCode(sat, band);
      d += '\t';
      AppendValue(d,
                  band == 1 ? std::optional<double>(o.L1Pseudorange(sat)) : o.L2Pseudorange(sat));
      d += kBlank14;  // no fine pseudorange of its own
      const std::optional<double> phr = band == 1 ? o.L1PhaseRange(sat) : o.L2PhaseRange(sat);
      const std::optional<double> hz = o.Frequency(sat, band);
      AppendValue(d, phr && hz ? std::optional<double>(*phr * *hz / kLightSpeed) : std::nullopt);
      d += kBlank14;  // nor a fine phase range
      util::AppendF(d, "%-10d", band == 1 ? sat.l1_lock : sat.l2_lock);
      d += kBlank10;  // no half-cycle indicator
      const uint8_t cnr = band == 1 ? sat.l1_cnr : sat.l2_cnr;
      if (o.HasAmbiguity() && cnr != rtcm::LegacySat::kCnrNotGiven) {
        util::AppendF(d, "%-10.2f", cnr * 0.25);
      } else {
        d += kBlank10;
      }
    }
    d += '\n';
  }
  out.push_back({gnss::kPrintDetail, std::move(d)});
}

void Ssr(const rtcm::SsrMessage& m, const std::string& head, std::vector<Line>& out) {
  const rtcm::SsrLayout& l = m.layout;
  std::string s = head;
  util::AppendF(s, ", ssr:%s, gnss:%s", rtcm::SsrKindName(l.kind),
                *rtcm::GnssNameOf(l.system) ? rtcm::GnssNameOf(l.system) : "-");
  AppendFields(s, l.Header(), m.header, ", ", false);
  s += ", update_interval_s:";
  AppendShortest(s, rtcm::UpdateIntervalSeconds(m.header.update_interval));
  out.push_back({gnss::kPrintMain, std::move(s)});
  if (l.kind == rtcm::SsrKind::kOther) return;
  std::string d = "details:\n";
  const auto fields = l.Sat().subspan(1);  // the satellite ID leads the line
  for (const rtcm::SsrSat& sat : m.sats) {
    AppendSat(d, l.system, sat.sat_id);
    AppendFields(d, fields, sat, "\t", true);
    if (l.kind == rtcm::SsrKind::kUra) {
      if (const std::optional<double> ura = rtcm::UraMetres(sat.ura)) {
        util::AppendF(d, "\tura_m:%.5f", *ura);
      } else {
        d += "\tura_m:-";
      }
    }
    for (const rtcm::SsrBias& b : m.BiasesOf(sat)) {
      const char* code = rtcm::SsrSignalCode(l.system, l.igs, b.signal);
      util::AppendF(d, "\t%s(%d):", *code ? code : "?", b.signal);
      if (l.kind == rtcm::SsrKind::kPhaseBias) {
        util::AppendF(d, "%.4f int %d wl %d disc %d", b.bias, b.integer, b.wide_lane,
                      b.discontinuity);
      } else {
        util::AppendF(d, "%.2f", b.bias);
      }
    }
    d += '\n';
  }
  out.push_back({gnss::kPrintDetail, std::move(d)});
}

std::string UtcText(uint32_t mjd, uint32_t seconds) {
  return util::DateTimeString2(
      util::Time::FromUnix((static_cast<int64_t>(mjd) - 40587) * 86400 + seconds));
}

}  // namespace

bool DecodedLines(const rtcm::Decoded& d, uint16_t msgid, const util::Time& ref, uint32_t lastTow,
                  std::vector<gnss::GnssRtcmAnalyzer::DecodedLine>& out) {
  if (d.failure) return false;
  const std::string head = Head(msgid, gnss::TOW2Time(ref, lastTow));
  return std::visit(
      [&](const auto& r) -> bool {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, std::monostate>) {
          return false;
        } else if constexpr (std::is_same_v<R, rtcm::MsmObservations>) {
          return false;  // the analyzer's own MSM lines
        } else if constexpr (std::is_same_v<R, rtcm::LegacyObservations>) {
          Legacy(r, msgid, ref, lastTow, out);
        } else if constexpr (std::is_same_v<R, rtcm::SystemParameters>) {
          std::string s = head;
          util::AppendF(s, ", staid:%d, utc:%s, leap:%d, messages:", r.station,
                        UtcText(r.mjd, r.seconds_of_day), r.leap_seconds);
          for (size_t i = 0; i < r.announced_read; ++i) {
            const auto& a = r.announced[i];
            util::AppendF(s, "%s%d(%.1f s, sync %d)", i == 0 ? "" : " ", a.msg, a.interval, a.sync);
          }
          if (r.announced_read == 0) s += '-';
          out.push_back({gnss::kPrintMain, std::move(s)});
        } else if constexpr (std::is_same_v<R, rtcm::TextMessage>) {
          std::string s = head;
          util::AppendF(s, ", staid:%d, utc:%s, characters:%d, text:", r.station,
                        UtcText(r.mjd, r.seconds_of_day), r.characters);
          util::AppendQuoted(s, r.text);
          out.push_back({gnss::kPrintMain, std::move(s)});
        } else if constexpr (std::is_same_v<R, rtcm::PhysicalStation>) {
          const gis::GeoPos pos = gis::Ecef2Pos(r.x, r.y, r.z);
          std::string s = head;
          util::AppendF(s,
                        ", staid:%d, physical staid:%d, itrf:%d, x, y, z:%.6f, %.6f, %.6f, "
                        "lng:%.6f, lat:%.6f, height:%.6f",
                        r.station, r.physical_station, r.itrf_year, r.x, r.y, r.z,
                        gis::R2D(pos.lon), gis::R2D(pos.lat), pos.h);
          out.push_back({gnss::kPrintMain, std::move(s)});
        } else if constexpr (std::is_same_v<R, rtcm::GloCodePhaseBias>) {
          std::string s = head;
          util::AppendF(s, ", staid:%d, aligned:%d", r.station, r.indicator);
          for (size_t i = 0; i < 4; ++i) {
            util::AppendF(s, ", %s:", rtcm::GloCodePhaseBias::kSignals[i]);
            if ((r.mask >> (3 - i)) & 1u) {
              util::AppendF(s, "%.2f m", r.bias[i] * 0.02);
            } else {
              s += '-';
            }
          }
          out.push_back({gnss::kPrintMain, std::move(s)});
        } else if constexpr (std::is_same_v<R, rtcm::SsrMessage>) {
          Ssr(r, head, out);
        } else if constexpr (std::is_same_v<R, rtcm::ProprietaryMessage>) {
          std::string s = head + ", proprietary";
          if (*r.company) util::AppendF(s, ", company:%s", r.company);
          out.push_back({gnss::kPrintMain, std::move(s)});
        } else {
          Ephemeris(r, head, out);
        }
        return true;
      },
      d.record);
}

}  // namespace report
