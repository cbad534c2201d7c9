// JSON of the records of the rtcm layer: ephemerides field by field from their
// tables, legacy observables as MSM-like cells, and the system messages.
#include <cstdio>
#include <variant>

#include "gis/geodetic.h"
#include "gnss/rtcm_time.h"
#include "observe/json_lines.h"
#include "rtcm/msm_signals.h"

namespace observe {

namespace {

constexpr int kRangeDecimals = 4;

struct SatSystem {
  char letter;
  const char* gnss;
};

SatSystem SystemOf(const rtcm::GpsEphemeris& e) {
  return e.msg == 1044 ? SatSystem{'J', "QZS"} : SatSystem{'G', "GPS"};
}
SatSystem SystemOf(const rtcm::GloEphemeris&) { return {'R', "GLO"}; }
SatSystem SystemOf(const rtcm::BdsEphemeris&) { return {'C', "BDS"}; }
SatSystem SystemOf(const rtcm::GalEphemeris&) { return {'E', "GAL"}; }
SatSystem SystemOf(const rtcm::NavicEphemeris&) { return {'I', "IRN"}; }

// "G05": the RINEX satellite code; the two digits are the ID as sent.
void PutSat(JsonOut& out, char letter, int64_t id) {
  char buf[24];
  const int n = std::snprintf(buf, sizeof buf, "\"%c%02lld\"", letter, static_cast<long long>(id));
  out.Raw(std::string_view(buf, static_cast<size_t>(n)));
}

constexpr double kSpeedOfLight = 299792458.0;
// The first `n` fields of `table`; reals of a decimal scale with the decimals
// of their step, so that 0.1 mm steps do not come out as 0.6676000000000001.
template <class Rec>
void PutFields(JsonOut& out, std::span<const rtcm::Field<Rec>> table, const Rec& r, size_t n) {
  for (size_t i = 0; i < n && i < table.size(); ++i) {
    const rtcm::Field<Rec>& f = table[i];
    out.Key(f.name);
    if (!f.real) {
      out.I64(r.*f.integer);
    } else if (const int d = rtcm::StepDecimals(f.scale); d >= 0) {
      out.Fixed(r.*f.real, d);
    } else {
      out.Real(r.*f.real);
    }
  }
}

}  // namespace

void JsonLineWriter::record(const rtcm::Decoded& d, uint32_t lastTow) {
  std::visit(
      [&](const auto& r) {
        using R = std::decay_t<decltype(r)>;
        if constexpr (std::is_same_v<R, rtcm::LegacyObservations>) {
          legacy(r, lastTow);
        } else if constexpr (std::is_same_v<R, rtcm::SystemParameters>) {
          systemParameters(r);
        } else if constexpr (std::is_same_v<R, rtcm::TextMessage>) {
          text(r);
        } else if constexpr (std::is_same_v<R, rtcm::PhysicalStation>) {
          physicalStation(r);
        } else if constexpr (std::is_same_v<R, rtcm::GloCodePhaseBias>) {
          gloBias(r);
        } else if constexpr (std::is_same_v<R, rtcm::MsmObservations>) {
          msmRecord(r);
        } else if constexpr (std::is_same_v<R, rtcm::SsrMessage>) {
          ssr(r, d);
        } else if constexpr (std::is_same_v<R, rtcm::ProprietaryMessage>) {
          if (*r.company) {
            out_.Key("company");
            out_.Str(r.company);
          }
        } else if constexpr (!std::is_same_v<R, std::monostate>) {
          ephemeris(r, d);
        }
      },
      d.record);
}

template <class Eph>
void JsonLineWriter::ephemeris(const Eph& e, const rtcm::Decoded& d) {
  const auto table = rtcm::FieldsOf(e);
  const size_t n = d.failure ? d.failure->fieldsRead : table.size();
  const SatSystem sys = SystemOf(e);
  out_.Key("gnss");
  out_.Char('"');
  out_.Raw(sys.gnss);
  out_.Char('"');
  if (n > 0) {  // the satellite ID comes first in every table
    out_.Key("sat");
    PutSat(out_, sys.letter, e.sat);
  }
  for (size_t i = 0; i < n && i < table.size(); ++i) {
    const rtcm::Field<Eph>& f = table[i];
    out_.Key(f.name);
    if (f.real) {
      out_.Real(e.*f.real);
    } else {
      out_.I64(e.*f.integer);
    }
  }
}

void JsonLineWriter::legacy(const rtcm::LegacyObservations& o, uint32_t lastTow) {
  const bool glo = o.Glonass();
  const char letter = glo ? 'R' : 'G';
  out_.Key("station");
  out_.U64(o.station);
  out_.Key("gnss");
  out_.Raw(glo ? "\"GLO\"" : "\"GPS\"");
  out_.Key("multiple");
  out_.U64(o.sync);
  out_.Key("epoch_time");
  out_.U64(o.epoch_time);
  const std::optional<uint32_t> tow =
      o.GpsTow(lastTow != 0 ? lastTow : static_cast<uint32_t>(gnss::Time2GpsT(ref_) * 1000));
  if (tow) {
    epoch(*tow);
  } else {
    out_.Key("tow");
    out_.Null();
  }
  out_.Key("smoothing");
  out_.U64(o.smoothing);
  out_.Key("smoothing_interval");
  out_.U64(o.smoothing_interval);
  out_.Key("nsat");
  out_.U64(o.nsat);
  const bool full = o.HasAmbiguity();
  const bool l2 = o.HasL2();
  const auto metres = [this](std::optional<double> v) {
    if (v) {
      out_.Fixed(*v, kRangeDecimals);
    } else {
      out_.Null();
    }
  };
  const auto cnr = [this](uint8_t v) {
    if (v == rtcm::LegacySat::kCnrNotGiven) {
      out_.Null();
    } else {
      out_.Fixed(v * 0.25, 2);
    }
  };
  // The fields as sent, scaled.
  out_.Key("sats");
  out_.Char('[');
  for (size_t i = 0; i < o.sats_read; ++i) {
    const rtcm::LegacySat& s = o.sats[i];
    out_.Raw(i == 0 ? "{\"sat\":" : ",{\"sat\":");
    PutSat(out_, letter, s.sat);
    if (glo) {
      out_.Raw(",\"fcn\":");
      out_.I64(int{s.freq_channel_raw} - 7);
    }
    out_.Raw(",\"l1_code\":");
    out_.U64(s.l1_code);
    out_.Raw(",\"l1_pr\":");
    out_.Fixed(s.l1_pr * 0.02, 2);
    out_.Raw(",\"l1_phr_pr\":");
    metres(s.l1_phr_minus_pr == rtcm::LegacySat::kPhaseInvalid
               ? std::nullopt
               : std::optional<double>(s.l1_phr_minus_pr * 0.0005));
    out_.Raw(",\"l1_lock\":");
    out_.U64(s.l1_lock);
    if (full) {
      out_.Raw(",\"l1_ambiguity\":");
      out_.U64(s.l1_ambiguity);
      out_.Raw(",\"l1_cnr\":");
      cnr(s.l1_cnr);
    }
    if (l2) {
      out_.Raw(",\"l2_code\":");
      out_.U64(s.l2_code);
      out_.Raw(",\"l2_pr_diff\":");
      metres(s.l2_pr_diff == rtcm::LegacySat::kL2PrDiffInvalid
                 ? std::nullopt
                 : std::optional<double>(s.l2_pr_diff * 0.02));
      out_.Raw(",\"l2_phr_pr\":");
      metres(s.l2_phr_minus_l1_pr == rtcm::LegacySat::kPhaseInvalid
                 ? std::nullopt
                 : std::optional<double>(s.l2_phr_minus_l1_pr * 0.0005));
      out_.Raw(",\"l2_lock\":");
      out_.U64(s.l2_lock);
      if (full) {
        out_.Raw(",\"l2_cnr\":");
        cnr(s.l2_cnr);
      }
    }
    out_.Char('}');
  }
  out_.Char(']');

  // The observations as MSM cells give them: one per satellite and band.
  out_.Key("cells");
  out_.Char('[');
  bool first = true;
  for (size_t i = 0; i < o.sats_read; ++i) {
    const rtcm::LegacySat& s = o.sats[i];
    for (int band = 1; band <= (l2 ? 2 : 1); ++band) {
      out_.Raw(first ? "{\"sat\":" : ",{\"sat\":");
      first = false;
      PutSat(out_, letter, s.sat);
      out_.Raw(",\"sig\":\"");
      out_.Short(o.SignalCode(s, band));
      out_.Raw("\",\"pr\":");
      metres(band == 1 ? std::optional<double>(o.L1Pseudorange(s)) : o.L2Pseudorange(s));
      out_.Raw(",\"cp\":");
      const std::optional<double> phr = band == 1 ? o.L1PhaseRange(s) : o.L2PhaseRange(s);
      std::optional<double> hz = o.Frequency(s, band);
      if (glo && !hz) {
        // A channel field out of its range: the stream's channel, if it gave one.
        if (const std::optional<int> k = gloChannelOf(s.sat, std::nullopt))
          hz = rtcm::MsmCarrierHz(rtcm::MsmSystem::kGlonass, band == 1 ? 2 : 8, k);
      }
      if (phr && hz) {
        out_.Fixed(*phr * *hz / 299792458.0, kRangeDecimals);
      } else {
        out_.Null();
      }
      out_.Raw(",\"lock\":");
      out_.U64(band == 1 ? s.l1_lock : s.l2_lock);
      out_.Raw(",\"cnr\":");
      if (full) {
        cnr(band == 1 ? s.l1_cnr : s.l2_cnr);
      } else {
        out_.Null();
      }
      if (glo) {
        const int k = int{s.freq_channel_raw} - 7;
        gloChannel(s.sat, k <= 13 ? std::optional<int>(k) : std::nullopt, "legacy");
      }
      out_.Char('}');
    }
  }
  out_.Char(']');
}

void JsonLineWriter::gloChannel(int slot, std::optional<int> own, const char* ownName) {
  out_.Raw(",\"fcn\":");
  if (own) {
    out_.I64(*own);
    out_.Raw(",\"fcn_from\":\"");
    out_.Raw(ownName);
    out_.Char('"');
    return;
  }
  const std::optional<rtcm::GloChannels::Channel> c =
      gloChannels_ ? gloChannels_->Of(slot) : std::nullopt;
  if (!c) {
    out_.Raw("null,\"fcn_from\":null");
    return;
  }
  out_.I64(c->k);
  out_.Raw(",\"fcn_from\":\"");
  out_.Raw(rtcm::SourceName(c->from));
  out_.Char('"');
}

std::optional<int> JsonLineWriter::gloChannelOf(int slot, std::optional<int> own) const {
  if (own) return own;
  const std::optional<rtcm::GloChannels::Channel> c =
      gloChannels_ ? gloChannels_->Of(slot) : std::nullopt;
  if (c) return c->k;
  return std::nullopt;
}

void JsonLineWriter::msmRecord(const rtcm::MsmObservations& m) {
  using rtcm::MsmDf;
  const rtcm::MsmHeader& h = m.header;
  const rtcm::MsmSystem sys = h.System();
  const bool glo = sys == rtcm::MsmSystem::kGlonass;
  out_.Key("station");
  out_.U64(h.station);
  out_.Key("gnss");
  out_.Char('"');
  out_.Raw(rtcm::MsmSystemName(sys));
  out_.Char('"');
  out_.Key("msm");
  out_.U64(static_cast<uint64_t>(m.Number()));
  out_.Key("multiple");
  out_.U64(h.multiple);
  out_.Key("epoch_time");
  out_.U64(h.epoch_time);
  epoch(h.GpsTow());
  out_.Key("iods");
  out_.U64(h.iods);
  out_.Key("clock_steering");
  out_.U64(h.clock_steering);
  out_.Key("external_clock");
  out_.U64(h.external_clock);
  out_.Key("smoothing");
  out_.U64(h.smoothing);
  out_.Key("smoothing_interval");
  out_.U64(h.smoothing_interval);
  out_.Key("sat_mask");
  out_.HexNumber(h.sat_mask, 16);
  out_.Key("sig_mask");
  out_.HexNumber(h.sig_mask, 8);
  out_.Key("cell_mask");
  out_.HexNumber(h.cell_mask, 16);

  const bool hasExt = m.Has(MsmDf::kExtInfo);
  const bool hasPr = m.Has(MsmDf::kFinePr) || m.Has(MsmDf::kFinePrExt);
  const bool hasPhase = m.Has(MsmDf::kFinePhase) || m.Has(MsmDf::kFinePhExt);
  const bool hasLock = m.Has(MsmDf::kLock) || m.Has(MsmDf::kLockExt);
  const bool hasCnr = m.Has(MsmDf::kCnr) || m.Has(MsmDf::kCnrExt);
  const bool hasRate = m.Has(MsmDf::kFineRate);
  const int cnrDecimals = m.Has(MsmDf::kCnrExt) ? kRangeDecimals : 0;  // DF403: whole dB-Hz
  // Masks beyond 64 cells are refused whole: their satellites are listed, nothing else.
  const bool cellsRead = int{h.nsat} * h.nsig <= static_cast<int>(rtcm::MsmObservations::kMaxCells);
  const auto fixedOr = [this](std::optional<double> v, int decimals) {
    if (v) {
      out_.Fixed(*v, decimals);
    } else {
      out_.Null();
    }
  };

  out_.Key("sats");
  out_.Char('[');
  for (size_t i = 0; i < h.nsat; ++i) {
    const rtcm::MsmSat& s = m.sats[i];
    out_.Raw(i == 0 ? "{\"sat\":\"" : ",{\"sat\":\"");
    const std::string_view satCode = rtcm::MsmSatCode(sys, s.id);
    out_.Short(satCode);
    out_.Raw("\",\"rough\":");
    if (!cellsRead || h.nsig == 0) {
      out_.Null();
    } else {
      fixedOr(m.RoughRange(s), kRangeDecimals);
    }
    if (hasExt) {
      out_.Raw(",\"ext_info\":");
      out_.U64(s.ext_info);
      out_.Raw(",\"rough_rate\":");
      if (s.rough_rate == rtcm::MsmSat::kRoughRateInvalid) {
        out_.Null();
      } else {
        out_.I64(s.rough_rate);
      }
    }
    if (sky_ && !frameTimeOutOfRange_ && !satCode.empty() && s.id < 64) {
      if (const auto look = sky_->LookAt({satCode[0], s.id}, frameTime_)) {
        out_.Raw(",\"az\":");
        out_.Fixed(look->az, 2);
        out_.Raw(",\"el\":");
        out_.Fixed(look->el, 2);
      }
    }
    out_.Char('}');
  }
  out_.Char(']');

  // The cells in the order sent: satellite by satellite, signals ascending.
  out_.Key("cells");
  out_.Char('[');
  for (size_t i = 0; cellsRead && i < h.ncell; ++i) {
    const rtcm::MsmCell& c = m.cells[i];
    const rtcm::MsmSat& s = m.sats[c.sat_index];
    out_.Raw(i == 0 ? "{\"sat\":\"" : ",{\"sat\":\"");
    out_.Short(rtcm::MsmSatCode(sys, c.sat));
    out_.Raw("\",\"sig\":\"");
    const std::string_view code = rtcm::MsmSignalCode(sys, c.signal);
    out_.Short(code);
    out_.Char('"');
    if (code.empty()) {
      out_.Raw(",\"sig_id\":");  // a signal the table has no code for
      out_.U64(c.signal);
    }
    const std::optional<int> own = m.GloChannel(s);
    if (hasPr) {
      out_.Raw(",\"pr\":");
      fixedOr(m.Pseudorange(c), kRangeDecimals);
    }
    if (hasPhase) {
      out_.Raw(",\"cp\":");
      const std::optional<double> phr = m.PhaseRange(c);
      const double hz =
          rtcm::MsmCarrierHz(sys, c.signal, glo ? gloChannelOf(c.sat, own) : std::nullopt);
      if (phr && hz != 0) {
        out_.Fixed(*phr / (kSpeedOfLight / hz), kRangeDecimals);
      } else {
        out_.Null();
      }
    }
    if (hasPr) {
      out_.Raw(",\"fpr\":");
      fixedOr(m.FinePseudorange(c), kRangeDecimals);
    }
    if (hasPhase) {
      out_.Raw(",\"fcp\":");
      fixedOr(m.FinePhaseRange(c), kRangeDecimals);
    }
    if (hasLock) {
      out_.Raw(",\"lock\":");
      out_.U64(c.lock);
      out_.Raw(",\"half\":");
      out_.U64(c.half);
    }
    if (hasCnr) {
      out_.Raw(",\"cnr\":");
      fixedOr(m.Cnr(c), cnrDecimals);
    }
    if (hasRate) {
      out_.Raw(",\"rate\":");
      fixedOr(m.PhaseRangeRate(c), kRangeDecimals);
    }
    if (glo) gloChannel(c.sat, own, "msm");
    out_.Char('}');
  }
  out_.Char(']');
}

void JsonLineWriter::systemParameters(const rtcm::SystemParameters& p) {
  out_.Key("station");
  out_.U64(p.station);
  out_.Key("mjd");
  out_.U64(p.mjd);
  out_.Key("seconds_of_day");
  out_.U64(p.seconds_of_day);
  out_.Key("leap_seconds");
  out_.I64(p.leap_seconds);
  out_.Key("count");
  out_.U64(p.count);
  out_.Key("messages");
  out_.Char('[');
  for (size_t i = 0; i < p.announced_read; ++i) {
    const rtcm::SystemParameters::Announced& a = p.announced[i];
    out_.Raw(i == 0 ? "{\"msg\":" : ",{\"msg\":");
    out_.U64(a.msg);
    out_.Raw(",\"sync\":");
    out_.U64(a.sync);
    out_.Raw(",\"interval\":");
    out_.Fixed(a.interval, 1);
    out_.Char('}');
  }
  out_.Char(']');
}

void JsonLineWriter::text(const rtcm::TextMessage& t) {
  out_.Key("station");
  out_.U64(t.station);
  out_.Key("mjd");
  out_.U64(t.mjd);
  out_.Key("seconds_of_day");
  out_.U64(t.seconds_of_day);
  out_.Key("characters");
  out_.U64(t.characters);
  out_.Key("code_units");
  out_.U64(t.code_units);
  out_.Key("text");
  out_.Str(t.text);
}

void JsonLineWriter::physicalStation(const rtcm::PhysicalStation& p) {
  out_.Key("station");
  out_.U64(p.station);
  out_.Key("physical_station");
  out_.U64(p.physical_station);
  out_.Key("itrf");
  out_.U64(p.itrf_year);
  ecefPosition(p.x, p.y, p.z);
}

void JsonLineWriter::gloBias(const rtcm::GloCodePhaseBias& b) {
  out_.Key("station");
  out_.U64(b.station);
  out_.Key("aligned");
  out_.U64(b.indicator);
  out_.Key("reserved");
  out_.U64(b.reserved);
  out_.Key("signal_mask");
  out_.U64(b.mask);
  out_.Key("biases");
  out_.Char('{');
  bool first = true;
  for (size_t i = 0; i < 4; ++i) {
    if (((b.mask >> (3 - i)) & 1u) == 0) continue;
    out_.Raw(first ? "\"" : ",\"");
    first = false;
    out_.Raw(rtcm::GloCodePhaseBias::kSignals[i]);
    out_.Raw("\":");
    out_.Fixed(b.bias[i] * 0.02, 2);
  }
  out_.Char('}');
}

void JsonLineWriter::ssr(const rtcm::SsrMessage& m, const rtcm::Decoded& d) {
  const rtcm::SsrLayout& l = m.layout;
  out_.Key("ssr");
  out_.Char('"');
  out_.Raw(rtcm::SsrKindName(l.kind));
  out_.Char('"');
  if (l.system) {
    out_.Key("gnss");
    out_.Char('"');
    out_.Raw(rtcm::GnssNameOf(l.system));
    out_.Char('"');
  }
  const auto header = l.Header();
  const size_t headerRead = m.header_read ? header.size() : (d.failure ? d.failure->fieldsRead : 0);
  PutFields(out_, header, m.header, headerRead);
  if (!m.header_read) return;
  out_.Key("update_interval_s");
  out_.Real(rtcm::UpdateIntervalSeconds(m.header.update_interval));
  if (l.kind == rtcm::SsrKind::kOther) return;
  const auto satFields = l.Sat();
  const auto biasFields = l.Bias();
  out_.Key("sats");
  out_.Char('[');
  for (size_t i = 0; i < m.sats.size(); ++i) {
    const rtcm::SsrSat& s = m.sats[i];
    out_.Raw(i == 0 ? "{\"sat\":" : ",{\"sat\":");
    PutSat(out_, l.system, s.sat_id);
    PutFields(out_, satFields, s, satFields.size());
    if (l.kind == rtcm::SsrKind::kUra) {
      out_.Key("ura_m");
      const std::optional<double> ura = rtcm::UraMetres(s.ura);
      if (ura) {
        out_.Real(*ura);
      } else {
        out_.Null();
      }
    }
    if (!biasFields.empty()) {
      out_.Key("biases");
      out_.Char('[');
      bool first = true;
      for (const rtcm::SsrBias& b : m.BiasesOf(s)) {
        out_.Raw(first ? "{\"sig\":\"" : ",{\"sig\":\"");
        first = false;
        out_.Short(rtcm::SsrSignalCode(l.system, l.igs, b.signal));
        out_.Char('"');
        PutFields(out_, biasFields, b, biasFields.size());
        out_.Char('}');
      }
      out_.Char(']');
    }
    out_.Char('}');
  }
  out_.Char(']');
}

}  // namespace observe
