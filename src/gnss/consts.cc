#include "gnss/consts.h"

#include <array>

namespace gnss {

namespace {

struct Code {
  char c[4] = {};
  uint8_t n = 0;
  constexpr std::string_view View() const { return std::string_view(c, n); }
};
using CodeTable = std::array<Code, 256>;

// letter + n in at least two digits.
constexpr Code MakeCode(char letter, int n) {
  Code k;
  k.c[k.n++] = letter;
  if (n >= 100) k.c[k.n++] = static_cast<char>('0' + n / 100);
  k.c[k.n++] = static_cast<char>('0' + n / 10 % 10);
  k.c[k.n++] = static_cast<char>('0' + n % 10);
  return k;
}

constexpr Code Fallback(char letter) {
  Code k;
  k.c[0] = letter;
  k.c[1] = 'N';
  k.c[2] = 'N';
  k.n = 3;
  return k;
}

constexpr CodeTable MakeTable(char letter, int lo, int hi) {
  CodeTable t{};
  for (int n = 0; n < 256; ++n)
    t[n] = (n >= lo && n <= hi) ? MakeCode(letter, n) : Fallback(letter);
  return t;
}

constexpr CodeTable MakeGpsTable() {
  CodeTable t = MakeTable('G', 1, 40);
  // SBAS PRNs 120..187 as carried in GPS satellite numbers.
  for (int n = 120; n <= 187; ++n) t[n] = MakeCode('S', n - 100);
  return t;
}

constexpr CodeTable MakeSbasTable() {
  CodeTable t{};
  for (int n = 0; n < 256; ++n) t[n] = MakeCode('S', n);
  return t;
}

constexpr CodeTable kGpsCodes = MakeGpsTable();
constexpr CodeTable kSbasCodes = MakeSbasTable();
constexpr CodeTable kBeiDouCodes = MakeTable('C', 1, 67);
constexpr CodeTable kGalileoCodes = MakeTable('E', 1, 40);
constexpr CodeTable kGlonassCodes = MakeTable('R', 1, 27);
constexpr CodeTable kQzssCodes = MakeTable('J', 1, 40);

using SignTable = std::array<std::string_view, 32>;

// Indexed by signal ID - 1.
constexpr SignTable kGpsSigns = {"",   "1C", "1P", "1W", "",   "",   "", "2C", "2P", "2W", "",
                                 "",   "",   "",   "2S", "2L", "2X", "", "",   "",   "",   "5I",
                                 "5Q", "5X", "",   "",   "",   "",   "", "1S", "1L", "1X"};
constexpr SignTable kGlonassSigns = {"", "1C", "1P", "", "", "", "", "2C", "2P", "", "",
                                     "", "",   "",   "", "", "", "", "",   "",   "", "",
                                     "", "",   "",   "", "", "", "", "",   "",   ""};
constexpr SignTable kGalileoSigns = {
    "", "1C", "1A", "1B", "1X", "1Z", "",   "6C", "6A", "6B", "6X", "6Z", "", "7I", "7Q", "7X",
    "", "8I", "8Q", "8X", "",   "5I", "5Q", "5X", "",   "",   "",   "",   "", "",   "",   ""};
constexpr SignTable kQzssSigns = {"",   "1C", "", "",   "",   "",   "", "",   "6S", "6L", "6X",
                                  "",   "",   "", "2S", "2L", "2X", "", "",   "",   "",   "5I",
                                  "5Q", "5X", "", "",   "",   "",   "", "1S", "1L", "1X"};
constexpr SignTable kBeiDouSigns = {
    "",   "2I", "2Q", "2X", "1D", "1P", "1X", "6I", "6Q", "6X", "",   "",   "", "7I", "7Q", "7X",
    "5D", "5P", "5X", "7D", "7P", "7Z", "5D", "5P", "5X", "8D", "8P", "8X", "", "1D", "1P", "1X"};

// Carrier frequencies in Hz by signal ID - 1; 0 where there is none.
using FreqTable = std::array<double, 32>;

constexpr FreqTable MakeFreqs(std::initializer_list<std::pair<std::pair<int, int>, double>> rows) {
  FreqTable t{};
  for (const auto& r : rows) {
    for (int id = r.first.first; id <= r.first.second; ++id) t[id - 1] = r.second;
  }
  return t;
}

constexpr double L1 = 1575.42e6, L2 = 1227.60e6, L5 = 1176.45e6;
constexpr double E6 = 1278.75e6, E5b = 1207.14e6, E5ab = 1191.795e6;
constexpr double B1I = 1561.098e6, B3 = 1268.52e6;

constexpr FreqTable kGpsFreqs =
    MakeFreqs({{{2, 4}, L1}, {{30, 32}, L1}, {{8, 10}, L2}, {{15, 17}, L2}, {{22, 24}, L5}});
constexpr FreqTable kGalileoFreqs =
    MakeFreqs({{{2, 6}, L1}, {{8, 12}, E6}, {{14, 16}, E5b}, {{18, 20}, E5ab}, {{22, 24}, L5}});
constexpr FreqTable kQzssFreqs =
    MakeFreqs({{{2, 4}, L1}, {{30, 32}, L1}, {{9, 11}, E6}, {{15, 17}, L2}, {{22, 24}, L5}});
constexpr FreqTable kBeiDouFreqs = MakeFreqs({{{2, 4}, B1I},
                                              {{5, 7}, L1},
                                              {{26, 31}, L1},
                                              {{8, 13}, B3},
                                              {{14, 16}, E5b},
                                              {{20, 22}, E5b},
                                              {{17, 19}, L5},
                                              {{23, 25}, L5}});

// Frequency numbers of GLONASS slots 1..26.
constexpr std::array<int, 26> kGloSlotK = {1,  -4, 5,  6, 1,  -4, 5, 6, -6, -7, 0, -1, -2,
                                           -7, 0,  -1, 4, -3, 3,  2, 4, -3, 3,  2, -5, 7};

const CodeTable* CodesOf(NaviSys sys) {
  switch (sys) {
    case NaviSysGPS:
      return &kGpsCodes;
    case NaviSysSBAS:
      return &kSbasCodes;
    case NaviSysBeiDou:
      return &kBeiDouCodes;
    case NaviSysGalileo:
      return &kGalileoCodes;
    case NaviSysGLONASS:
      return &kGlonassCodes;
    case NaviSysQZSS:
      return &kQzssCodes;
    default:
      return nullptr;
  }
}

const SignTable* SignsOf(NaviSys sys) {
  switch (sys) {
    case NaviSysGPS:
    case NaviSysSBAS:
      return &kGpsSigns;
    case NaviSysGLONASS:
      return &kGlonassSigns;
    case NaviSysGalileo:
      return &kGalileoSigns;
    case NaviSysQZSS:
      return &kQzssSigns;
    case NaviSysBeiDou:
      return &kBeiDouSigns;
    default:
      return nullptr;
  }
}

const FreqTable* FreqsOf(NaviSys sys) {
  switch (sys) {
    case NaviSysGPS:
    case NaviSysSBAS:
      return &kGpsFreqs;
    case NaviSysGalileo:
      return &kGalileoFreqs;
    case NaviSysQZSS:
      return &kQzssFreqs;
    case NaviSysBeiDou:
      return &kBeiDouFreqs;
    default:
      return nullptr;
  }
}

}  // namespace

std::string_view GetPrnStrCode(uint8_t satid, NaviSys sys) {
  const CodeTable* t = CodesOf(sys);
  return t ? (*t)[satid].View() : std::string_view("NNN");
}

std::string_view GetSignCode(NaviSys sys, int slot) {
  const SignTable* t = SignsOf(sys);
  if (t == nullptr || slot < 0 || slot >= 32) return "NNN";
  return (*t)[slot];
}

std::optional<int> GloSlotFreqNum(int slot) {
  if (slot < 1 || slot > 26) return std::nullopt;
  return kGloSlotK[slot - 1];
}

double SigWaveLen(NaviSys sys, int sigid, int satid, std::optional<int> gloK) {
  if (sigid < 1 || sigid > 32) return 0;
  if (sys == NaviSysGLONASS) {
    const std::optional<int> k = gloK ? gloK : GloSlotFreqNum(satid);
    if (!k) return 0;
    if (sigid == 2 || sigid == 3) return kSpeedOfLight / (1602000000.0 + 562500.0 * *k);
    if (sigid == 8 || sigid == 9) return kSpeedOfLight / (1246000000.0 + 437500.0 * *k);
    return 0;
  }
  const FreqTable* t = FreqsOf(sys);
  if (t == nullptr) return 0;
  const double f = (*t)[sigid - 1];
  return f == 0 ? 0 : kSpeedOfLight / f;
}

std::string PrintRtcmInfoFromMask(NaviSys sys, uint32_t sigMask) {
  std::string out;
  AppendRtcmInfoFromMask(out, sys, sigMask);
  return out;
}

// "%s(%.2d)" per signal, blank-separated, written by hand: every MSM of the
// report has this list.
void AppendRtcmInfoFromMask(std::string& out, NaviSys sys, uint32_t sigMask) {
  bool first = true;
  for (int g = 1; g <= 32; ++g) {
    if (!((sigMask >> (32 - g)) & 1u)) continue;
    if (!first) out += ' ';
    first = false;
    out += GetSignCode(sys, g - 1);
    out += '(';
    out += static_cast<char>('0' + g / 10);
    out += static_cast<char>('0' + g % 10);
    out += ')';
  }
}

}  // namespace gnss
