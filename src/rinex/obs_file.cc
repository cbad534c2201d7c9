#include "rinex/obs_file.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "rinex/rinex_text.h"
#include "util/fixed_text.h"

namespace rinex {

namespace {

std::string Fmt(const char* f, double a, double b, double c) {
  char buf[96];
  std::snprintf(buf, sizeof buf, f, a, b, c);
  return buf;
}

std::string Col(std::string s, size_t width) {
  s.resize(std::min(s.size(), width));
  s.resize(width, ' ');
  return s;
}

}  // namespace

int SystemTypes::KindOrder(char kind) {
  switch (kind) {
    case 'C':
      return 0;
    case 'L':
      return 1;
    case 'D':
      return 2;
    default:
      return 3;
  }
}

void SystemTypes::Add(char kind, const std::string& code) {
  types_.insert({code, KindOrder(kind)});
}

std::vector<ObsType> SystemTypes::List() const {
  static constexpr char kKinds[] = {'C', 'L', 'D', 'S'};
  std::vector<ObsType> out;
  for (const auto& [code, order] : types_) out.push_back({kKinds[order], code});
  return out;
}

uint8_t SsiOfCnr(double dbhz) {
  if (!(dbhz > 0)) return 0;
  return static_cast<uint8_t>(std::clamp(static_cast<int>(dbhz / 6), 1, 9));
}

std::string ObsHeaderText(const ObsHeaderInfo& h) {
  std::string out;
  AppendHeaderLine(out, "     3.05           OBSERVATION DATA    M: Mixed", "RINEX VERSION / TYPE");
  const util::CivilTime c = h.created.Civil();
  char date[32];
  std::snprintf(date, sizeof date, "%04lld%02d%02d %02d%02d%02d UTC",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute, c.second);
  AppendHeaderLine(out, Col(h.program, 40) + date, "PGM / RUN BY / DATE");
  AppendHeaderLine(out, h.marker, "MARKER NAME");
  AppendHeaderLine(out, "", "OBSERVER / AGENCY");
  AppendHeaderLine(
      out, Col(h.receiver_serial, 20) + Col(h.receiver_type, 20) + Col(h.receiver_firmware, 20),
      "REC # / TYPE / VERS");
  AppendHeaderLine(out, Col(h.antenna_serial, 20) + Col(h.antenna_type, 20), "ANT # / TYPE");
  const std::array<double, 3> p = h.position.value_or(std::array<double, 3>{0, 0, 0});
  AppendHeaderLine(out, Fmt("%14.4f%14.4f%14.4f", p[0], p[1], p[2]), "APPROX POSITION XYZ");
  AppendHeaderLine(out, Fmt("%14.4f%14.4f%14.4f", h.antenna_height, 0, 0), "ANTENNA: DELTA H/E/N");
  for (const auto& [sys, st] : h.types) {
    const std::vector<ObsType> list = st.List();
    if (list.empty()) continue;
    char head[8];
    std::snprintf(head, sizeof head, "%c  %3d", sys, static_cast<int>(list.size()));
    std::string line = head;
    for (size_t i = 0; i < list.size(); ++i) {
      if (i > 0 && i % 13 == 0) {
        AppendHeaderLine(out, line, "SYS / # / OBS TYPES");
        line = "      ";
      }
      line += ' ';
      line += list[i].Name();
    }
    AppendHeaderLine(out, line, "SYS / # / OBS TYPES");
  }
  AppendHeaderLine(out, "DBHZ", "SIGNAL STRENGTH UNIT");
  const util::CivilTime f = h.first_obs.Civil();
  char first[64];
  std::snprintf(first, sizeof first, "  %4lld    %2d    %2d    %2d    %2d   %10.7f     GPS",
                static_cast<long long>(f.year), f.month, f.day, f.hour, f.minute,
                f.second + f.nsec * 1e-9);
  AppendHeaderLine(out, first, "TIME OF FIRST OBS");
  if (h.types.count('R')) {
    std::string line;
    char n[8];
    std::snprintf(n, sizeof n, "%3d ", static_cast<int>(h.glo_channels.size()));
    line = n;
    int inLine = 0;
    for (const auto& [slot, k] : h.glo_channels) {
      if (inLine == 8) {
        AppendHeaderLine(out, line, "GLONASS SLOT / FRQ #");
        line = "    ";
        inLine = 0;
      }
      char e[12];
      std::snprintf(e, sizeof e, "R%02d %2d ", slot, k);
      line += e;
      ++inLine;
    }
    AppendHeaderLine(out, line, "GLONASS SLOT / FRQ #");
    static constexpr const char* kCodes[4] = {"C1C", "C1P", "C2C", "C2P"};
    std::string bis;
    for (int i = 0; i < 4; ++i) {
      bis += std::string(" ") + kCodes[i] + " ";
      const std::optional<double> v = h.glo_biases ? (*h.glo_biases)[i] : std::nullopt;
      char b[12];
      if (v) {
        std::snprintf(b, sizeof b, "%8.3f", *v);
      } else {
        std::snprintf(b, sizeof b, "%8s", "");
      }
      bis += b;
    }
    AppendHeaderLine(out, bis, "GLONASS COD/PHS/BIS");
  }
  if (h.leap_seconds) {
    char l[8];
    std::snprintf(l, sizeof l, "%6d", *h.leap_seconds);
    AppendHeaderLine(out, l, "LEAP SECONDS");
  }
  AppendHeaderLine(out, "", "END OF HEADER");
  return out;
}

std::string ObsEpochText(const ObsEpoch& e, const std::map<char, std::vector<ObsType>>& types,
                         uint64_t* dropped) {
  std::string body;
  int nsat = 0;
  for (const auto& [sat, values] : e.sats) {
    const auto t = types.find(sat[0]);
    if (t == types.end()) {
      if (dropped) *dropped += values.size();
      continue;
    }
    std::string line = sat;
    size_t used = 0;
    for (const ObsType& type : t->second) {
      const auto v = values.find(type.Name());
      if (v == values.end()) {
        line += std::string(16, ' ');
        continue;
      }
      ++used;
      const double x = v->second.value;
      // F14.3 holds up to 9 999 999 999.999; a larger value is left blank.
      const size_t at = line.size();
      if (std::fabs(x) < 1e10) util::AppendFixed(line, x, 3);
      line.insert(at, 14 - std::min<size_t>(14, line.size() - at), ' ');
      line += v->second.lli ? static_cast<char>('0' + v->second.lli) : ' ';
      line += v->second.ssi ? static_cast<char>('0' + v->second.ssi) : ' ';
    }
    if (dropped) *dropped += values.size() - used;
    if (used == 0) continue;
    line.erase(line.find_last_not_of(' ') + 1);
    body += line + "\n";
    ++nsat;
  }
  const util::CivilTime c = e.time.Civil();
  char head[64];
  std::snprintf(head, sizeof head, "> %04lld %02d %02d %02d %02d%11.7f  0%3d\n",
                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute,
                c.second + c.nsec * 1e-9, nsat);
  return head + body;
}

ObsColumns::ObsColumns(const std::map<char, std::vector<ObsType>>& types) {
  for (const auto& [sys, list] : types) {
    for (const ObsType& t : list) {
      const std::string name = t.Name();
      sys_[static_cast<uint8_t>(sys)].push_back(name.size() == 3 ? PackCode(name.c_str()) : 0);
    }
  }
  for (size_t s = 0; s < sys_.size(); ++s) {
    for (size_t i = 0; i < sys_[s].size(); ++i)
      sorted_[s].emplace_back(sys_[s][i], static_cast<int>(i));
    std::sort(sorted_[s].begin(), sorted_[s].end());
  }
}

int ObsColumns::Column(char sys, uint32_t type) const {
  // The first column of that type, as a scan of the list would find.
  const auto& list = sorted_[static_cast<uint8_t>(sys)];
  const auto it = std::lower_bound(list.begin(), list.end(), std::pair<uint32_t, int>(type, -1));
  return it != list.end() && it->first == type ? it->second : -1;
}

void AppendObsEpochText(std::string& out, const util::Time& time, const ObsEntry* entries, size_t n,
                        const ObsColumns& columns) {
  // The epoch line holds the count of satellite lines: it is written last, in
  // a slot kept for it (36 characters: its length for years 1000 to 9999).
  const size_t headAt = out.size();
  out.append(36, ' ');
  int nsat = 0;
  std::vector<const ObsValue*> cells;
  for (size_t i = 0; i < n;) {
    const uint32_t sat = entries[i].sat;
    size_t end = i;
    while (end < n && entries[end].sat == sat) ++end;
    const char sys = static_cast<char>(sat >> 16);
    cells.assign(columns.Count(sys), nullptr);
    size_t used = 0;
    for (size_t k = i; k < end; ++k) {
      const int col = columns.Column(sys, entries[k].type);
      if (col < 0) continue;
      cells[static_cast<size_t>(col)] = &entries[k].value;
      ++used;
    }
    i = end;
    if (used == 0) continue;
    // The line is written in place: at most 17 characters a column (a value
    // below -999 999 999.999 takes 15 of F14.3's 14), blanks trimmed after.
    const size_t lineAt = out.size();
    out.resize(lineAt + 3 + 17 * cells.size());
    char* const line = out.data() + lineAt;
    char* p = line;
    *p++ = sys;
    *p++ = static_cast<char>(sat >> 8);
    *p++ = static_cast<char>(sat);
    for (const ObsValue* v : cells) {
      if (v == nullptr) {
        std::memset(p, ' ', 16);
        p += 16;
        continue;
      }
      // F14.3 holds up to 9 999 999 999.999; a larger value is left blank.
      util::FixedBuf buf;
      std::string_view text;
      if (std::fabs(v->value) < 1e10) {
        char* const bufEnd = buf + sizeof buf;
        const char* first = util::PutFixedBackward<3>(bufEnd, v->value);
        text = first != nullptr ? std::string_view(first, static_cast<size_t>(bufEnd - first))
                                : util::FixedText(buf, v->value, 3);
      }
      const size_t pad = 14 - std::min<size_t>(14, text.size());
      std::memset(p, ' ', pad);
      if (!text.empty()) std::memcpy(p + pad, text.data(), text.size());
      p += pad + text.size();
      *p++ = v->lli ? static_cast<char>('0' + v->lli) : ' ';
      *p++ = v->ssi ? static_cast<char>('0' + v->ssi) : ' ';
    }
    while (p > line && p[-1] == ' ') --p;
    out.resize(lineAt + static_cast<size_t>(p - line));
    out += '\n';
    ++nsat;
  }
  const util::CivilTime c = time.Civil();
  char head[64];
  const int len = std::snprintf(head, sizeof head, "> %04lld %02d %02d %02d %02d%11.7f  0%3d\n",
                                static_cast<long long>(c.year), c.month, c.day, c.hour, c.minute,
                                c.second + c.nsec * 1e-9, nsat);
  out.replace(headAt, 36, head, static_cast<size_t>(std::max(len, 0)));
}

}  // namespace rinex
