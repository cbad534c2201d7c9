#include "rtcm/msm_signals.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>

namespace rtcm {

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
constexpr CodeTable kNavicCodes = MakeTable('I', 1, 14);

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
// NavIC SPS: S band on ID 8, L5 on ID 22.
constexpr SignTable kNavicSigns = {"", "", "", "", "", "", "", "9A", "", "", "",
                                   "", "", "", "", "", "", "", "",   "", "", "5A",
                                   "", "", "", "", "", "", "", "",   "", ""};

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
constexpr double NavicS = 2492.028e6;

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
constexpr FreqTable kNavicFreqs = MakeFreqs({{{8, 8}, NavicS}, {{22, 22}, L5}});

const CodeTable* CodesOf(MsmSystem sys) {
  switch (sys) {
    case MsmSystem::kGps:
      return &kGpsCodes;
    case MsmSystem::kSbas:
      return &kSbasCodes;
    case MsmSystem::kBeiDou:
      return &kBeiDouCodes;
    case MsmSystem::kGalileo:
      return &kGalileoCodes;
    case MsmSystem::kGlonass:
      return &kGlonassCodes;
    case MsmSystem::kQzss:
      return &kQzssCodes;
    case MsmSystem::kNavic:
      return &kNavicCodes;
    case MsmSystem::kNone:
      break;
  }
  return nullptr;
}

const SignTable* SignsOf(MsmSystem sys) {
  switch (sys) {
    case MsmSystem::kGps:
    case MsmSystem::kSbas:
      return &kGpsSigns;
    case MsmSystem::kGlonass:
      return &kGlonassSigns;
    case MsmSystem::kGalileo:
      return &kGalileoSigns;
    case MsmSystem::kQzss:
      return &kQzssSigns;
    case MsmSystem::kBeiDou:
      return &kBeiDouSigns;
    case MsmSystem::kNavic:
      return &kNavicSigns;
    case MsmSystem::kNone:
      break;
  }
  return nullptr;
}

const FreqTable* FreqsOf(MsmSystem sys) {
  switch (sys) {
    case MsmSystem::kGps:
    case MsmSystem::kSbas:
      return &kGpsFreqs;
    case MsmSystem::kGalileo:
      return &kGalileoFreqs;
    case MsmSystem::kQzss:
      return &kQzssFreqs;
    case MsmSystem::kBeiDou:
      return &kBeiDouFreqs;
    case MsmSystem::kNavic:
      return &kNavicFreqs;
    case MsmSystem::kGlonass:
    case MsmSystem::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

std::string_view MsmSatCode(MsmSystem sys, int id) {
  const CodeTable* t = CodesOf(sys);
  if (t == nullptr) return "NNN";
  return (*t)[static_cast<size_t>(id) & 0xFF].View();
}

std::string_view MsmSignalCode(MsmSystem sys, int sig) {
  const SignTable* t = SignsOf(sys);
  if (t == nullptr || sig < 1 || sig > 32) return "";
  return (*t)[static_cast<size_t>(sig - 1)];
}

double MsmCarrierHz(MsmSystem sys, int sig, std::optional<int> gloK) {
  if (sig < 1 || sig > 32) return 0;
  if (sys == MsmSystem::kGlonass) {
    if (!gloK) return 0;
    if (sig == 2 || sig == 3) return 1602000000.0 + 562500.0 * *gloK;
    if (sig == 8 || sig == 9) return 1246000000.0 + 437500.0 * *gloK;
    return 0;
  }
  const FreqTable* t = FreqsOf(sys);
  return t == nullptr ? 0 : (*t)[static_cast<size_t>(sig - 1)];
}

const char* MsmSystemName(MsmSystem sys) {
  switch (sys) {
    case MsmSystem::kGps:
      return "GPS";
    case MsmSystem::kGlonass:
      return "GLO";
    case MsmSystem::kGalileo:
      return "GAL";
    case MsmSystem::kSbas:
      return "SBAS";
    case MsmSystem::kQzss:
      return "QZS";
    case MsmSystem::kBeiDou:
      return "BDS";
    case MsmSystem::kNavic:
      return "IRN";
    case MsmSystem::kNone:
      break;
  }
  return "";
}

}  // namespace rtcm
