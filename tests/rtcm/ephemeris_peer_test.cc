// Every ephemeris of the captures against the RINEX navigation files that
// RTKLIB's convbin wrote from them (tests/data/peer/README.md): each record of
// the peer must be one of our decoded messages of that satellite, field by
// named field, to the digits RINEX prints.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "rtcm/message.h"
#include "support/rtcm_scan.h"

namespace {

// A number as RINEX prints it, and half a unit of its last digit.
struct Printed {
  double v = 0;
  double halfUlp = 0;
};

Printed ParsePrinted(std::string f) {
  for (char& c : f)
    if (c == 'D' || c == 'd') c = 'E';
  Printed p;
  p.v = std::strtod(f.c_str(), nullptr);
  const size_t dot = f.find('.');
  const size_t e = f.find('E');
  const int digits = static_cast<int>(e - dot - 1);
  const int exp = std::atoi(f.c_str() + e + 1);
  p.halfUlp = 0.5 * std::pow(10.0, exp - digits);
  return p;
}

struct NavRecord {
  char sys;
  int prn;
  std::string head;
  std::vector<Printed> values;  // after the epoch, in RINEX order
};

std::vector<NavRecord> ReadNav(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line) && line.find("END OF HEADER") == std::string::npos) {
  }
  std::vector<NavRecord> out;
  while (std::getline(in, line)) {
    if (line.size() < 23 || line[0] == ' ') continue;
    NavRecord r{line[0], std::atoi(line.substr(1, 2).c_str()), line.substr(0, 23), {}};
    const int more = (r.sys == 'R' || r.sys == 'S') ? 3 : 7;
    for (size_t k = 0; k < 3 && 23 + k * 19 < line.size(); ++k)
      r.values.push_back(ParsePrinted(line.substr(23 + k * 19, 19)));
    for (int l = 0; l < more && std::getline(in, line); ++l)
      for (size_t k = 0; k < 4 && 4 + k * 19 < line.size(); ++k)
        r.values.push_back(ParsePrinted(line.substr(4 + k * 19, 19)));
    out.push_back(std::move(r));
  }
  return out;
}

// RINEX position -> our field. Left out: what RTKLIB derives or fills itself
// (full week, accuracy in metres, Galileo data sources and health bits,
// transmission time, fit interval in hours, NavIC health), and GLONASS's
// message frame time, which it writes as GPS time of week.
using FieldMap = std::map<size_t, const char*>;
const FieldMap kKepler = {{0, "af0"},     {1, "af1"},        {2, "af2"},  {4, "crs"},
                          {5, "delta_n"}, {6, "m0"},         {7, "cuc"},  {8, "e"},
                          {9, "cus"},     {10, "sqrt_a"},    {11, "toe"}, {12, "cic"},
                          {13, "omega0"}, {14, "cis"},       {15, "i0"},  {16, "crc"},
                          {17, "omega"},  {18, "omega_dot"}, {19, "idot"}};

FieldMap With(FieldMap m, const FieldMap& more) {
  m.insert(more.begin(), more.end());
  return m;
}

const FieldMap& MapOf(char sys, uint16_t msg) {
  static const FieldMap gps = With(kKepler, {{3, "iode"},
                                             {20, "codes_on_l2"},
                                             {22, "l2p_data_flag"},
                                             {24, "sv_health"},
                                             {25, "tgd"},
                                             {26, "iodc"}});
  static const FieldMap qzs = With(
      kKepler, {{3, "iode"}, {20, "codes_on_l2"}, {24, "sv_health"}, {25, "tgd"}, {26, "iodc"}});
  static const FieldMap fnav = With(kKepler, {{3, "iod_nav"}, {25, "bgd_e5a_e1"}});
  static const FieldMap inav = With(fnav, {{26, "bgd_e5b_e1"}});
  static const FieldMap bds =
      With(kKepler, {{3, "aode"}, {24, "sat_h1"}, {25, "tgd1"}, {26, "tgd2"}, {28, "aodc"}});
  static const FieldMap irn = With(kKepler, {{3, "iodec"}, {25, "tgd"}});
  // -tau_n is compared with its sign turned; positions in km as RINEX has them.
  static const FieldMap glo = {
      {0, "tau_n"},  {1, "gamma_n"}, {3, "pos_x"}, {4, "vel_x"},         {5, "acc_x"},
      {7, "pos_y"},  {8, "vel_y"},   {9, "acc_y"}, {10, "freq_channel"}, {11, "pos_z"},
      {12, "vel_z"}, {13, "acc_z"},  {14, "en"}};
  switch (sys) {
    case 'G':
      return gps;
    case 'J':
      return qzs;
    case 'E':
      return msg == 1046 ? inav : fnav;
    case 'C':
      return bds;
    case 'I':
      return irn;
    default:
      return glo;
  }
}

// One decoded ephemeris: its system letter, satellite and fields by name.
struct Ours {
  char sys;
  int sat;
  uint16_t msg;
  std::map<std::string, double> fields;
};

template <class Rec>
Ours Flatten(const Rec& r, char sys) {
  Ours o{sys, static_cast<int>(r.sat), r.msg, {}};
  for (const rtcm::Field<Rec>& f : rtcm::FieldsOf(r))
    o.fields[f.name] = f.real ? r.*f.real : static_cast<double>(r.*f.integer);
  return o;
}

std::vector<Ours> DecodeEphemerides(const std::string& capture) {
  const auto data = testsupport::ReadAll(capture);
  std::vector<Ours> out;
  for (std::span<const uint8_t> f : testsupport::GoodFrames(data)) {
    rtcm::Decoded d;
    rtcm::Decode(f.subspan(3, f.size() - 6), d);
    if (d.failure) continue;
    if (const auto* g = std::get_if<rtcm::GpsEphemeris>(&d.record))
      out.push_back(Flatten(*g, g->msg == 1044 ? 'J' : 'G'));
    if (const auto* r = std::get_if<rtcm::GloEphemeris>(&d.record)) out.push_back(Flatten(*r, 'R'));
    if (const auto* c = std::get_if<rtcm::BdsEphemeris>(&d.record)) out.push_back(Flatten(*c, 'C'));
    if (const auto* e = std::get_if<rtcm::GalEphemeris>(&d.record)) out.push_back(Flatten(*e, 'E'));
    if (const auto* i = std::get_if<rtcm::NavicEphemeris>(&d.record))
      out.push_back(Flatten(*i, 'I'));
  }
  return out;
}

// The first field of `rec` that `ours` does not give to the printed digits; "" when all do.
std::string FirstMismatch(const NavRecord& rec, const Ours& ours) {
  for (const auto& [pos, name] : MapOf(rec.sys, ours.msg)) {
    if (pos >= rec.values.size()) return std::string("record too short for ") + name;
    const auto it = ours.fields.find(name);
    if (it == ours.fields.end()) return std::string("no field ") + name;
    double want = rec.values[pos].v;
    if (rec.sys == 'R' && pos == 0) want = -want;
    const double slack = rec.values[pos].halfUlp * (1 + 1e-9) + std::abs(want) * 1e-15;
    if (std::abs(it->second - want) > slack)
      return std::string(name) + " " + std::to_string(it->second) + " vs " + std::to_string(want);
  }
  return "";
}

TEST(EphemerisPeer, EveryRecordOfConvbinIsOneOfOurs) {
  const std::string dir = RTCMSCOPE_TEST_DATA_DIR;
  const std::string suffix = ".rtklib-nav.rnx";
  int files = 0, records = 0;
  std::map<char, int> bySystem;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/peer")) {
    const std::string name = e.path().filename().string();
    if (!name.ends_with(suffix)) continue;
    const std::string capture = name.substr(0, name.size() - suffix.size());
    const std::vector<Ours> ours = DecodeEphemerides(dir + "/" + capture);
    ++files;
    for (const NavRecord& rec : ReadNav(e.path().string())) {
      // rtcm3.2.log's BeiDou ephemerides come as message 63, a number from
      // before the standard gave BeiDou 1042; RTKLIB reads it, we do not.
      if (capture == "rtcm3.2.log" && rec.sys == 'C') continue;
      std::string why = "no message of this satellite";
      bool found = false;
      for (const Ours& o : ours) {
        if (o.sys != rec.sys || o.sat != rec.prn) continue;
        why = FirstMismatch(rec, o);
        if (why.empty()) {
          found = true;
          break;
        }
      }
      EXPECT_TRUE(found) << capture << ": " << rec.head << ": " << why;
      ++records;
      ++bySystem[rec.sys];
    }
  }
  EXPECT_EQ(files, 8);
  // Every kind of ephemeris was compared.
  for (char s : {'G', 'R', 'E', 'C', 'J', 'I'}) EXPECT_GT(bySystem[s], 0) << s;
  EXPECT_GT(records, 350);
}

}  // namespace
