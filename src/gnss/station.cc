#include "gnss/station.h"

#include <string_view>

#include "gnss/bits.h"
#include "logging/logger.h"
#include "util/fault.h"
#include "util/round.h"
#include "util/sprintf.h"

namespace gnss {

namespace {

// The coordinate fields are whole 0.1 mm; rounding drops the noise of the product.
double Coordinate(std::span<const uint8_t> buf, size_t pos) {
  return util::Round64(5, static_cast<double>(GetBitI64(buf, pos, 38)) * 0.0001);
}

void LogFault(const util::Fault& f) {
  logging::AppLogger().Err("解码rtcm,msm出现了异常:", f.Message());
}

}  // namespace

std::string GnssStation::NaviIndicatorText() const {
  std::string s;
  if (NaviIndicator & 0x8) s += "GPS,";
  if (NaviIndicator & 0x4) s += "GLO,";
  if (NaviIndicator & 0x2) s += "GLA,";
  if (NaviIndicator & 0x1) s += "REF,";
  return s;
}

std::string Gnss1033Rec::String() const {
  return util::Sprintf(
      "[%d],StationID:%d,AntennaDescriptor:%s, %d,AntennaSerialNumber:%s,"
      "Receiver(type/firmware/serial):%s,%s,%s",
      MsgID, StaID, AntennaDescriptor, AntennaSetupID, AntennaSerialNumber, ReceiverType,
      ReceiverFirmware, ReceiverSerialNumber);
}

int DecodeRtcm1005V1(GnssStation& rec, std::span<const uint8_t> frame, int start) {
  if (start < 0) return kStationDecodeStopped;
  const size_t p = static_cast<size_t>(start);
  try {
    rec.MsgID = GetBitU16(frame, p, 12);
    rec.StaID = GetBitU16(frame, p + 12, 12);
    rec.ItrfYear = static_cast<int>(GetBitU(frame, p + 24, 6));
    rec.NaviIndicator = GetBitU8(frame, p + 30, 4);
    rec.X = Coordinate(frame, p + 34);
    rec.Oscillator = GetBitU8(frame, p + 72, 1);
    rec.Reserved = GetBitU8(frame, p + 73, 1);
    rec.Y = Coordinate(frame, p + 74);
    rec.QuarterCycle = GetBitU8(frame, p + 112, 2);
    rec.Z = Coordinate(frame, p + 114);
  } catch (const util::Fault& f) {
    LogFault(f);
    return kStationDecodeStopped;
  }
  return start + 152;
}

int DecodeRtcm1033(Gnss1033Rec& rec, std::span<const uint8_t> frame, int start) {
  if (start < 0) return kStationDecodeStopped;
  size_t pos = static_cast<size_t>(start), counted = 0;
  // Takes one counted text; the texts start on byte boundaries for start = 24.
  auto text = [&](std::string& out) {
    const unsigned n = GetBitU(frame, pos, 8);
    pos += 8;
    if (n > 31) {
      // The whole frame, for a look at what the station sent.
      const char* bytes = reinterpret_cast<const char*>(frame.data());
      const std::string hex = util::Sprintf("%X", std::string_view(bytes, frame.size()));
      logging::AppLogger().Errf("[解码异常]字符超过31:%s", hex);
    }
    rec.Counts[counted++] = static_cast<uint8_t>(n);  // after the Errf: the report shows its line
    if (n > 0) {
      const size_t first = pos / 8;
      if (first + n > frame.size()) ThrowBitRangeFault(pos, 8 * size_t{n}, frame.size());
      out.assign(reinterpret_cast<const char*>(frame.data()) + first, n);
      pos += 8 * size_t{n};
    }
  };
  try {
    rec.MsgID = GetBitU16(frame, pos, 12);
    rec.StaID = GetBitU16(frame, pos + 12, 12);
    pos += 24;
    text(rec.AntennaDescriptor);
    rec.AntennaSetupID = GetBitU8(frame, pos, 8);
    pos += 8;
    text(rec.AntennaSerialNumber);
    text(rec.ReceiverType);
    text(rec.ReceiverFirmware);
    text(rec.ReceiverSerialNumber);
  } catch (const util::Fault& f) {
    LogFault(f);
    return kStationDecodeStopped;
  }
  return static_cast<int>(pos);
}

namespace {

// Takes one counted text at `pos` (texts start on byte boundaries for start = 24)
// and its count.
void ReadCountedText(std::span<const uint8_t> frame, size_t& pos, std::string& out,
                     uint8_t& count) {
  const unsigned n = GetBitU(frame, pos, 8);
  pos += 8;
  count = static_cast<uint8_t>(n);
  if (n > 0) {
    const size_t first = pos / 8;
    if (first + n > frame.size()) ThrowBitRangeFault(pos, 8 * size_t{n}, frame.size());
    out.assign(reinterpret_cast<const char*>(frame.data()) + first, n);
    pos += 8 * size_t{n};
  }
}

// 1007 and 1008 share their first fields; 1008 adds the antenna serial number.
int DecodeAntennaDescriptor(Gnss1033Rec& rec, std::span<const uint8_t> frame, int start,
                            bool withSerial) {
  if (start < 0) return kStationDecodeStopped;
  size_t pos = static_cast<size_t>(start);
  try {
    rec.MsgID = GetBitU16(frame, pos, 12);
    rec.StaID = GetBitU16(frame, pos + 12, 12);
    pos += 24;
    ReadCountedText(frame, pos, rec.AntennaDescriptor, rec.Counts[0]);
    rec.AntennaSetupID = GetBitU8(frame, pos, 8);
    pos += 8;
    if (withSerial) ReadCountedText(frame, pos, rec.AntennaSerialNumber, rec.Counts[1]);
  } catch (const util::Fault&) {
    return kStationDecodeStopped;
  }
  return static_cast<int>(pos);
}

}  // namespace

int DecodeRtcm1006(GnssStation& rec, std::span<const uint8_t> frame, int start) {
  const int pos = DecodeRtcm1005V1(rec, frame, start);
  if (pos < 0) return kStationDecodeStopped;
  try {
    rec.AntennaHeight = GetBitU(frame, static_cast<size_t>(pos), 16) * 0.0001;
  } catch (const util::Fault&) {
    return kStationDecodeStopped;
  }
  return pos + 16;
}

int DecodeRtcm1007(Gnss1033Rec& rec, std::span<const uint8_t> frame, int start) {
  return DecodeAntennaDescriptor(rec, frame, start, false);
}

int DecodeRtcm1008(Gnss1033Rec& rec, std::span<const uint8_t> frame, int start) {
  return DecodeAntennaDescriptor(rec, frame, start, true);
}

}  // namespace gnss
