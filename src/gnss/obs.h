// The observation record of one MSM message, filled by the MSM4 and MSM7
// decoders, and its text forms for the report.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gnss/navi_sys.h"
#include "logging/logger.h"
#include "util/bytes_builder.h"
#include "util/status.h"
#include "util/time.h"

namespace gnss {

struct RtcmRawMsmHeader;

struct RtcmRawObsHeader {
  ::gnss::NaviSys NaviSys = NaviSysNone;
  uint16_t MsgID = 0;
  uint16_t SatID = 0;  // reference station ID
  uint32_t TOW = 0;    // GPS time of week, ms
  uint8_t IODS = 0;
  uint8_t ClkSteering = 0;
  uint8_t ExternalClk = 0;
  uint8_t SmoothingType = 0;
  uint8_t SmoothingInterval = 0;

  // Takes the message-level values of a decoded MSM header (TOW from GetTOW);
  // LastMsg and the masks are not copied.
  void CopyInfoFrom(const RtcmRawMsmHeader& h);

  // "msgid:%d, staid:%d, tow:%d, IODS:%d, Clock Steering/External Clock:%d/%d,"
  // "Smoothing Type(Interval):%d/%d\r\n"
  std::string Details() const;
  // The same text appended to `out`.
  void AppendDetails(std::string& out) const;
};

// One satellite; slot s of each array is signal ID s + 1.
struct RtcmRawObsSat {
  uint8_t Satid = 0;                // 0: entry not in use
  double RoughRR = 0;               // metres
  std::array<double, 32> PsRngV{};  // fine pseudorange, metres
  std::array<double, 32> PhRngV{};  // fine phase range, metres
  std::array<uint16_t, 32> LkTV{};
  std::array<uint8_t, 32> HalfAmb{};
  std::array<float, 32> Cnr{};  // dB-Hz
  std::array<uint8_t, 32> LLI{};
  // GLONASS frequency number k (-7..+6) broadcast by the satellite (MSM7
  // extended satellite info), when known. Phases in cycles use it in place of
  // the fixed slot table, which is out of date for some slots.
  std::optional<int8_t> GloFreqNum;
  // Bit s set: the message marks slot s's fine pseudorange (fine phase range)
  // invalid. Such a value is 0 in PsRngV (PhRngV) and is never printed.
  uint32_t PsRngInvalid = 0;
  uint32_t PhRngInvalid = 0;

  // True iff slot (0..31) holds an observation (fine pseudorange or phase non-zero).
  bool IsValid(int slot) const { return PsRngV[slot] != 0 || PhRngV[slot] != 0; }
  bool PsRngMarkedInvalid(int slot) const { return (PsRngInvalid >> slot) & 1u; }
  bool PhRngMarkedInvalid(int slot) const { return (PhRngInvalid >> slot) & 1u; }
  // Records the invalid marks of slot's fine values.
  void MarkInvalid(int slot, bool psRng, bool phRng);
  // Full pseudorange of slot in metres.
  double GetPsPng(int slot) const { return RoughRR + PsRngV[slot]; }
  // Full phase range of signal ID sigid (1..32) in carrier cycles; NotFound
  // "未知的波长[%s][%d]" when the signal has no known wavelength.
  util::StatusOr<double> GetPhPng(::gnss::NaviSys sys, int sigid) const;
  // As GetPhPng without building the error text; false iff no wavelength.
  bool TryGetPhPng(::gnss::NaviSys sys, int sigid, double& cycles) const;

  // Appends the satellite's line: code, rough range, then every valid slot's
  // columns, then "\n". Nothing for system 0. Where the phase in cycles is
  // unknown (no wavelength) its column is 14 blanks; a fine value marked invalid
  // blanks its own column and the full value's (14 blanks each).
  void PrintWithRaw(::gnss::NaviSys sys, util::BytesBuilder& b) const;
};

// A new, all-zero satellite entry.
std::unique_ptr<RtcmRawObsSat> NewRtcmRawObsSat();

struct RtcmRawMsmObs {
  // Fields the message's MSM number does not carry (MSM4 and MSM7 carry all
  // that the lines print): their columns are left blank.
  static constexpr uint8_t kNoPseudorange = 1, kNoPhase = 2, kNoLock = 4, kNoCnr = 8;

  RtcmRawObsHeader Header;
  uint8_t NotCarried = 0;
  // Satellite ID n at index n - 1; empty when the satellite has no entry.
  std::array<std::unique_ptr<RtcmRawObsSat>, 64> SatObs;

  // The entry of satellite satid (1..64), created empty first when missing.
  RtcmRawObsSat& CheckGetSatObs(uint8_t satid);
  // Removes every satellite's entry; their storage serves the next ones.
  void ClearSats();

  // The lines of every satellite in use, by ascending ID; "" when none.
  std::string PrintWithRaw() const;
  // The same lines appended to `out`.
  void AppendWithRaw(std::string& out) const;

  // The message's instant: TOW2Time(ref, Header.TOW).
  util::Time GetMsgTime(const util::Time& ref) const;

 private:
  std::vector<std::unique_ptr<RtcmRawObsSat>> spare_;
};

// The satellites' lines of an MSM record (RtcmRawMsmObs::AppendWithRaw) held as
// the values they print, so that the text can be made later, on another thread.
class MsmSatLines final : public logging::DeferredText {
 public:
  using Ptr = std::unique_ptr<MsmSatLines, logging::DeferredTextDone>;
  // One from a pool shared by all threads: its storage is kept from earlier
  // use, and neither thread frees what the other allocated.
  static Ptr New();
  // Back to the pool.
  void Done() override;
  ~MsmSatLines() override = default;

  // Takes the values of every satellite in use of `obs`.
  void Assign(const RtcmRawMsmObs& obs);
  // Takes the values of one satellite of system `sys`.
  void Assign(::gnss::NaviSys sys, const RtcmRawObsSat& sat);
  void AppendTo(std::string& out) const override;
  size_t SizeHint() const override { return 32 * sats_.size() + 96 * signals_.size(); }

 private:
  struct Sat {
    double roughRR;
    uint8_t satid;
    uint8_t signals;  // how many of signals_ are this satellite's
  };
  struct Signal {
    double psRng;   // full pseudorange
    double psRngV;  // fine
    double cycles;  // full phase range
    double phRngV;  // fine
    float cnr;
    uint16_t lkt;
    uint8_t halfAmb;
    uint8_t slot;
    bool psInvalid;
    bool phInvalid;
    bool hasCycles;  // the signal's wavelength is known
  };
  void addSat(const RtcmRawObsSat& s);
  void appendSat(const Sat& sat, const Signal* sig, std::string& out) const;

  ::gnss::NaviSys sys_ = NaviSysNone;
  uint8_t notCarried_ = 0;  // RtcmRawMsmObs::NotCarried
  std::vector<Sat> sats_;
  std::vector<Signal> signals_;
};

// 14-character field: "%.3f" right-aligned in 13 characters and a space; 14
// spaces for 0; a longer number is not cut.
std::string RinexFormatFloat(double x);
void AppendRinexFormatFloat(util::BytesBuilder& b, double x);

}  // namespace gnss
