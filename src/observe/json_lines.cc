#include "observe/json_lines.h"

#include <algorithm>
#include <cstdio>
#include <type_traits>

#include "gis/geodetic.h"
#include "gnss/consts.h"
#include "gnss/msm_header.h"
#include "gnss/obs.h"
#include "gnss/rtcm3_raw_buf.h"
#include "gnss/rtcm_time.h"
#include "gnss/station.h"
#include "logging/output_failures.h"
#include "util/platform.h"

namespace observe {

namespace {

// Decimals of the values: 0.1 mm, 0.0001 cycle, 0.0001 dB-Hz, 0.0001 m/s, and
// 1e-9 degree (0.1 mm) for geodetic positions.
constexpr int kRangeDecimals = 4;
constexpr int kDegreeDecimals = 9;

const char* SystemName(gnss::NaviSys sys) {
  switch (sys) {
    case gnss::NaviSysGPS:
      return "GPS";
    case gnss::NaviSysGLONASS:
      return "GLO";
    case gnss::NaviSysGalileo:
      return "GAL";
    case gnss::NaviSysBeiDou:
      return "BDS";
    case gnss::NaviSysQZSS:
      return "QZS";
    case gnss::NaviSysSBAS:
      return "SBAS";
    default:
      return "";
  }
}

int MsmType(uint16_t msgid) { return msgid % 10; }

// The MSM record of a frame whose header was read whole; a message cut inside
// its header gives its payload only, as any message that did not decode.
const rtcm::MsmObservations* msmRecordOf(const gnss::FrameInfo& f) {
  if (f.decoded == nullptr) return nullptr;
  const auto* m = std::get_if<rtcm::MsmObservations>(&f.decoded->record);
  if (m == nullptr) return nullptr;
  const std::optional<rtcm::DecodeFailure>& fail = f.decoded->failure;
  const size_t headerBits = rtcm::MsmHeader::kBits + size_t{m->header.nsat} * m->header.nsig;
  if (fail && fail->reason == rtcm::DecodeFailure::Reason::kShort &&
      fail->stoppedAtBit < headerBits)
    return nullptr;
  return m;
}

}  // namespace

JsonLineWriter::JsonLineWriter(int fd, std::string output, util::Time ref, FrameFilter filter,
                               std::string failNow)
    : ref_(ref.IsZero() ? util::Time::Now() : ref),
      filter_(std::move(filter)),
      output_(std::move(output)),
      failNow_(std::move(failNow)) {
  out_.Room(kFlushAt + (1 << 16));
  if (failNow_.empty()) writer_ = std::make_unique<BackgroundFdWriter>(fd, output_, "JSON lines");
}

void JsonLineWriter::begin(const char* kind, const gnss::AnalysisEvent& e) {
  // One line of any kind fits in this: 64 cells, 64 satellites, and texts of
  // six bytes per frame byte at most.
  out_.Room((1 << 16) + 8 * e.length + 6 * stream_.size());
  out_.Raw("{\"v\":1,");
  if (!stream_.empty()) {
    out_.Raw("\"stream\":");
    out_.Str(stream_);
    out_.Char(',');
  }
  out_.Raw("\"kind\":\"");
  out_.Raw(kind);
  out_.Raw("\",\"offset\":");
  out_.U64(e.offset);
  out_.Key("length");
  out_.U64(e.length);
}

void JsonLineWriter::end() {
  out_.Raw("}\n");
  ++lines_;
  ++buffered_;
  if (out_.Size() >= kFlushAt) Flush();
}

void JsonLineWriter::Note(const char* kind, uint64_t offset,
                          const std::function<void(JsonOut&)>& fields) {
  gnss::AnalysisEvent at;
  at.offset = offset;
  at.length = 0;
  begin(kind, at);
  fields(out_);
  out_.Room(8);
  end();
}

void JsonLineWriter::Flush() {
  if (out_.Size() == 0) return;
  if (!writer_) {
    lost_ += buffered_;
    logging::NoteOutputFailure(
        output_, failNow_, buffered_,
        "rtcmscope: cannot write to " + output_ + ": " + failNow_ + "; JSON lines are lost\n");
    out_.Consume(out_.Size());
  } else {
    const size_t used = out_.SwapBuffer(spare_);
    writer_->Submit(spare_, used, buffered_);
  }
  buffered_ = 0;
}

void JsonLineWriter::Extra(const char* kind, const gnss::AnalysisEvent& e, const Fields& fields) {
  gnss::AnalysisEvent bare;
  bare.offset = e.offset;
  bare.length = e.length;
  begin(kind, bare);
  out_.Room(kExtraRoom);
  fields(out_);
  end();
}

void JsonLineWriter::Finish() {
  if (closing_) {
    gnss::AnalysisEvent at;
    at.offset = end_;
    begin(closingKind_, at);
    closing_(out_);
    end();
    closing_ = nullptr;
  }
  Flush();
  if (writer_) writer_->Finish();
}

uint64_t JsonLineWriter::LostLines() { return lost_ + (writer_ ? writer_->LostLines() : 0); }

void JsonLineWriter::OnEvent(const gnss::AnalysisEvent& e) {
  end_ = std::max(end_, e.offset + e.length);
  switch (e.kind) {
    case gnss::EventKind::kFrame:
      if (filter_ && !filter_(*e.frame)) return;
      frame(e, *e.frame);
      return;
    case gnss::EventKind::kCrcError: {
      begin("crc_error", e);
      out_.Key("crc_computed");
      out_.U64(e.crcComputed);
      out_.Key("crc_received");
      out_.U64(e.crcReceived);
      end();
      return;
    }
    case gnss::EventKind::kSkipped:
      begin("skipped", e);
      end();
      return;
    case gnss::EventKind::kTruncated:
      begin("truncated", e);
      out_.Key("declared_length");
      if (e.declaredLength > 0) {
        out_.U64(e.declaredLength);
      } else {
        out_.Null();
      }
      end();
      return;
  }
}

void JsonLineWriter::frame(const gnss::AnalysisEvent& e, const gnss::FrameInfo& f) {
  begin("frame", e);
  frameTime_ = f.time;
  frameTimeOutOfRange_ = f.timeOutOfRange;
  out_.Key("msg");
  out_.U64(f.msgid);
  if (f.decodeFailed) {
    out_.Key("decode_error");
    out_.Bool(true);
  }
  if (f.station) {
    station(f);
  } else if (f.descriptor) {
    descriptor(f);
  } else if (const rtcm::MsmObservations* m = msmRecordOf(f)) {
    gloChannels_ = f.gloChannels;
    msmRecord(*m);
  } else {
    gloChannels_ = f.gloChannels;
    if (f.msmHeader) msmHeader(*f.msmHeader);
    if (f.decoded) record(*f.decoded, f.tow);
    out_.Key("payload");
    const size_t n = f.frame.size() >= 6 ? f.frame.size() - 6 : 0;
    out_.Hex(f.frame.data() + 3, n);
  }
  end();
}

void JsonLineWriter::station(const gnss::FrameInfo& f) {
  const gnss::GnssStation& s = *f.station;
  out_.Key("station");
  out_.U64(s.StaID);
  out_.Key("itrf");
  out_.I64(s.ItrfYear);
  out_.Key("gps");
  out_.Bool(s.NaviIndicator & 0x8);
  out_.Key("glonass");
  out_.Bool(s.NaviIndicator & 0x4);
  out_.Key("galileo");
  out_.Bool(s.NaviIndicator & 0x2);
  out_.Key("reference_station");
  out_.Bool(s.NaviIndicator & 0x1);
  out_.Key("single_oscillator");
  out_.U64(s.Oscillator);
  out_.Key("reserved");
  out_.U64(s.Reserved);
  out_.Key("quarter_cycle");
  out_.U64(s.QuarterCycle);
  ecefPosition(s.X, s.Y, s.Z);
  if (f.msgid == 1006) {
    out_.Key("antenna_height");
    out_.Fixed(s.AntennaHeight, kRangeDecimals);
  }
}

void JsonLineWriter::descriptor(const gnss::FrameInfo& f) {
  const gnss::Gnss1033Rec& d = *f.descriptor;
  static constexpr const char* kNames[] = {"antenna_descriptor", "antenna_serial", "receiver_type",
                                           "receiver_firmware", "receiver_serial"};
  const std::string* texts[] = {&d.AntennaDescriptor, &d.AntennaSerialNumber, &d.ReceiverType,
                                &d.ReceiverFirmware, &d.ReceiverSerialNumber};
  const int n = f.msgid == 1007 ? 1 : f.msgid == 1008 ? 2 : 5;
  out_.Key("station");
  out_.U64(d.StaID);
  for (int i = 0; i < n; ++i) {
    out_.Key(kNames[i]);
    out_.Str(*texts[i]);
    if (i == 0) {
      out_.Key("antenna_setup_id");
      out_.U64(d.AntennaSetupID);
    }
  }
  out_.Key("counts");
  for (int i = 0; i < n; ++i) {
    out_.Raw(i == 0 ? "{\"" : ",\"");
    out_.Raw(kNames[i]);
    out_.Raw("\":");
    out_.U64(d.Counts[i]);
  }
  out_.Char('}');
}

void JsonLineWriter::epoch(uint32_t tow) {
  // The messages of one epoch share their time: place and print it once.
  if (!placed_ || tow != placedTow_ || frameTime_ != placedNear_) {
    const util::Time t = gnss::TOW2Time(frameTime_, tow);
    const int64_t s = t.sec - gnss::GpsEpoch.sec;
    week_ = s >= 0 ? s / 604800 : -((-s + 604799) / 604800);
    const util::CivilTime c = t.Civil();
    isoLen_ = static_cast<size_t>(std::snprintf(
        iso_, sizeof iso_, "%04lld-%02d-%02dT%02d:%02d:%02d.%03d", static_cast<long long>(c.year),
        c.month, c.day, c.hour, c.minute, c.second, static_cast<int>(c.nsec / 1000000)));
    placedTow_ = tow;
    placedNear_ = frameTime_;
    placed_ = true;
  }
  out_.Key("tow");
  out_.U64(tow);
  out_.Key("week");
  out_.I64(week_);
  out_.Key("epoch");
  out_.Char('"');
  out_.Raw(std::string_view(iso_, isoLen_));
  out_.Char('"');
}

void JsonLineWriter::msmHeader(const gnss::RtcmRawMsmHeader& h) {
  out_.Key("station");
  out_.U64(h.StaID);
  out_.Key("gnss");
  out_.Char('"');
  out_.Raw(SystemName(h.NaviSys));
  out_.Char('"');
  out_.Key("msm");
  out_.U64(MsmType(h.MsgID));
  out_.Key("multiple");
  out_.U64(h.LastMsg ? 0 : 1);
  out_.Key("epoch_time");
  out_.U64(h.EpochTime);
  if (frameTimeOutOfRange_) {
    out_.Key("tow");
    out_.Null();
  } else {
    epoch(h.GetTOW());
  }
  out_.Key("iods");
  out_.U64(h.IODS);
  out_.Key("clock_steering");
  out_.U64(h.ClkSteering);
  out_.Key("external_clock");
  out_.U64(h.ExternalClk);
  out_.Key("smoothing");
  out_.U64(h.SmoothingType);
  out_.Key("smoothing_interval");
  out_.U64(h.SmoothingInterval);
  out_.Key("sat_mask");
  out_.HexNumber(h.SatMask, 16);
  out_.Key("sig_mask");
  out_.HexNumber(h.SigMask, 8);
  out_.Key("cell_mask");
  out_.HexNumber(h.CellMask, 16);
}

void JsonLineWriter::ecefPosition(double x, double y, double z) {
  out_.Key("x");
  out_.Fixed(x, kRangeDecimals);
  out_.Key("y");
  out_.Fixed(y, kRangeDecimals);
  out_.Key("z");
  out_.Fixed(z, kRangeDecimals);
  const gis::GeoPos g = gis::Ecef2Pos(x, y, z);
  out_.Key("lat");
  out_.Fixed(gis::R2D(g.lat), kDegreeDecimals);
  out_.Key("lon");
  out_.Fixed(gis::R2D(g.lon), kDegreeDecimals);
  out_.Key("height");
  out_.Fixed(g.h, kRangeDecimals);
}

}  // namespace observe
