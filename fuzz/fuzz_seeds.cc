// Writes the seed corpora of the fuzz targets from the real captures:
//   fuzz_seeds OUTDIR
// analyzer_fuzz: 4-byte split seed + 2 KB slices of the start of every capture;
// decoder targets: the bodies of real frames of their messages (for the rtcm
// layer's, after the byte that picks the message number); time_fuzz: one
// text of every accepted form; log_format_fuzz: the patterns the tool uses;
// ntrip_answer_fuzz: caster answers of every kind; crc24q_fuzz: whole frames of
// every length met.
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/rtcm_scan.h"

namespace fs = std::filesystem;

namespace {

void Write(const fs::path& dir, const std::string& name, const std::string& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string Str(const std::vector<uint8_t>& d, size_t off, size_t n) {
  return std::string(reinterpret_cast<const char*>(d.data()) + off, n);
}

const char* TargetOf(int id) {
  switch (id) {
    case 1005:
    case 1006:
      return "station_1005_fuzz";
    case 1033:
      return "station_1033_fuzz";
    case 1074:
    case 1084:
    case 1094:
    case 1104:
    case 1114:
    case 1124:
      return "msm4_fuzz";
    case 1077:
    case 1087:
    case 1097:
    case 1107:
    case 1117:
    case 1127:
      return "msm7_fuzz";
    default:
      return nullptr;
  }
}

// The rtcm layer's targets take the message number's place in their list as a
// first byte before the payload.
struct Family {
  const char* target;
  std::vector<int> msgs;
};
const Family kFamilies[] = {
    {"ephemeris_fuzz", {1019, 1020, 1041, 1042, 1044, 1045, 1046}},
    {"legacy_obs_fuzz", {1001, 1002, 1003, 1004, 1009, 1010, 1011, 1012}},
    {"system_msgs_fuzz", {1013, 1029, 1032, 1230}},
    // MSM1..MSM7 of GPS, GLONASS, Galileo, SBAS, QZSS, BeiDou, NavIC, in order.
    {"msm_any_fuzz",
     [] {
       std::vector<int> v;
       for (int base = 1070; base <= 1130; base += 10)
         for (int k = 1; k <= 7; ++k) v.push_back(base + k);
       return v;
     }()},
    {"ssr_fuzz",
     {1057, 1058, 1059, 1060, 1061, 1062, 1063, 1064, 1065, 1066, 1067, 1068, 1240, 1241,
      1242, 1243, 1244, 1245, 1246, 1247, 1248, 1249, 1250, 1251, 1252, 1253, 1254, 1255,
      1256, 1257, 1258, 1259, 1260, 1261, 1262, 1263, 4076, 4076, 4076, 4076, 4072}},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const fs::path out = argv[1];
  std::map<std::string, int> perTarget;
  std::set<size_t> seenLengths;
  for (const auto& e : fs::directory_iterator(RTCMSCOPE_TEST_DATA_DIR)) {
    if (!e.is_regular_file() || e.path().extension() == ".md") continue;
    const std::vector<uint8_t> d = testsupport::ReadAll(e.path().string());
    const std::string base = e.path().filename().string();
    for (size_t off = 0, k = 0; off < d.size() && k < 8; off += 2048, ++k) {
      const std::string seed =
          std::string("\x11\x05\x00\x00", 4) + Str(d, off, std::min<size_t>(2048, d.size() - off));
      Write(out / "analyzer_fuzz", base + "." + std::to_string(k), seed);
    }
    // Whole good frames, as the independent scanner finds them.
    const testsupport::ScanCounts frames = testsupport::ScanFrames(d);
    for (size_t k = 0; k < frames.good; ++k) {
      const size_t at = frames.good_offsets[k];
      const size_t whole = frames.good_lengths[k];
      if (seenLengths.insert(whole).second) {
        Write(out / "crc24q_fuzz", base + "." + std::to_string(at), Str(d, at, whole));
      }
      const size_t len = whole - 6;
      if (len < 2) continue;
      if (const char* t = TargetOf(frames.good_ids[k]); t != nullptr && perTarget[t] < 64) {
        Write(out / t, base + "." + std::to_string(at), Str(d, at + 3, len));
        ++perTarget[t];
      }
      for (const Family& f : kFamilies) {
        for (size_t i = 0; i < f.msgs.size(); ++i) {
          if (f.msgs[i] != frames.good_ids[k] || perTarget[f.target] >= 64) continue;
          Write(out / f.target, base + "." + std::to_string(at),
                std::string(1, static_cast<char>(i)) + Str(d, at + 3, len));
          ++perTarget[f.target];
        }
      }
    }
  }
  const char* times[] = {"2024-03-01 12:00:00",
                         "2024-03-01 12:00:00.5",
                         "2024/03/01 12:00:00",
                         "2024-03-01/12:00:00",
                         "2024-03-01T12:00:00Z",
                         "20240301120000",
                         "2024/03/01",
                         "2024-03-01",
                         "20240301",
                         "0001-01-01 00:00:00",
                         "2024-03-01 7:05:09,25"};
  int k = 0;
  for (const char* t : times) Write(out / "time_fuzz", "form" + std::to_string(k++), t);
  const char* patterns[] = {"[%D %T] [%L] %M (%s)\r\n", "[%d %t] [%L] %M (%s)\r\n",
                            "%E%e %P %S %M\n", "100%% %", "%%M%Q%"};
  k = 0;
  for (const char* p : patterns) {
    Write(out / "log_format_fuzz", "pattern" + std::to_string(k++),
          std::string(p) + std::string(64, '\x5a'));
  }
  // Caster answers of every kind, the stream the real chunked capture.
  const std::vector<uint8_t> chunked =
      testsupport::ReadAll(std::string(RTCMSCOPE_TEST_DATA_DIR) + "/ntrip_chunked.bin");
  const std::string answers[] = {
      "\x07HTTP/1.1 200 OK\r\nNtrip-Version: Ntrip/2.0\r\nTransfer-Encoding: chunked\r\n\r\n" +
          Str(chunked, 0, std::min<size_t>(2048, chunked.size())),
      "\x05ICY 200 OK\r\n" + Str(chunked, 0, 300),
      "\xC3SOURCETABLE 200 OK\r\nContent-Type: text/plain\r\n\r\nSTR;M;A;RTCM "
      "3.3;1077(1);2;GPS;N;DEU;50;8;0;0;g;none;B;N;0;\r\nENDSOURCETABLE\r\n",
      "\x02HTTP/1.1 404 Not Found\r\nContent-Type: gnss/sourcetable\r\nContent-Length: "
      "9\r\n\r\nSTR;M;x\r\n",
      "\x40HTTP/1.0 401 Unauthorized\r\n\r\n",
  };
  k = 0;
  for (const std::string& a : answers)
    Write(out / "ntrip_answer_fuzz", "answer" + std::to_string(k++), a);
  return 0;
}
