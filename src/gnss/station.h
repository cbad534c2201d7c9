// Station description messages: antenna reference point (1005/1006) and
// antenna/receiver descriptors (1033).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace gnss {

// Message 1005/1006.
struct GnssStation {
  uint16_t MsgID = 0;
  uint16_t StaID = 0;
  int ItrfYear = 0;
  uint8_t NaviIndicator = 0;  // bit 3 GPS, 2 GLONASS, 1 Galileo, 0 reference station
  uint8_t Oscillator = 0;
  uint8_t Reserved = 0;
  uint8_t QuarterCycle = 0;
  double X = 0;  // ECEF, metres
  double Y = 0;
  double Z = 0;
  double AntennaHeight = 0;  // 1006 only [DF028], metres

  // "GPS,GLO,GLA,REF," for the set indicator bits, in that order; "" when none.
  std::string NaviIndicatorText() const;
};

// Message 1033, and the fields of 1007 (descriptor, setup ID) and 1008 (and the
// antenna serial number) that it shares. Texts hold the message bytes as they are.
struct Gnss1033Rec {
  uint16_t MsgID = 0;
  uint16_t StaID = 0;
  std::string AntennaDescriptor;
  uint8_t AntennaSetupID = 0;
  std::string AntennaSerialNumber;
  std::string ReceiverType;
  std::string ReceiverFirmware;
  std::string ReceiverSerialNumber;
  // The character counts as sent, in the order of the texts above (1007 fills
  // the first, 1008 the first two); a text that ran past the end keeps its count.
  std::array<uint8_t, 5> Counts{};

  // "[%d],StationID:%d,AntennaDescriptor:%s,
  // %d,AntennaSerialNumber:%s,Receiver(type/firmware/serial):%s,%s,%s"
  std::string String() const;
};

// What the decoders below return when the message ended before their fields did.
inline constexpr int kStationDecodeStopped = -1;

// Fills `rec` from the bits of `frame` from bit `start` (24 for a whole frame).
// Returns start + 152, or kStationDecodeStopped (-1) when the message ended too early: the fault
// line is logged and the fields not yet read keep the values they had.
int DecodeRtcm1005V1(GnssStation& rec, std::span<const uint8_t> frame, int start);

// DecodeRtcm1005V1, then the antenna height of message 1006. A height cut off by
// the end of the frame gives -1 with no line of its own (the report never read it).
int DecodeRtcm1006(GnssStation& rec, std::span<const uint8_t> frame, int start);

// Messages 1007 and 1008 into the fields they share with 1033. They are not
// reported, so nothing is logged: -1 when a count or text runs past the end,
// else the bit position after the last field.
int DecodeRtcm1007(Gnss1033Rec& rec, std::span<const uint8_t> frame, int start);
int DecodeRtcm1008(Gnss1033Rec& rec, std::span<const uint8_t> frame, int start);

// Fills `rec`; returns the bit position after the last text, or -1 when a text
// or count runs past the end of `frame` (fault line logged). A count over 31 is
// logged as an error and the text is still taken.
int DecodeRtcm1033(Gnss1033Rec& rec, std::span<const uint8_t> frame, int start);

}  // namespace gnss
