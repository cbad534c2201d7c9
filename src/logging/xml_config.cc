#include "logging/xml_config.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <pugixml.hpp>

#include "util/platform.h"
#include "util/sprintf.h"

namespace logging {

namespace {

std::string_view Trim(std::string_view s) {
  constexpr std::string_view kCut = " \r\n";
  const size_t b = s.find_first_not_of(kCut);
  if (b == std::string_view::npos) return {};
  const size_t e = s.find_last_not_of(kCut);
  return s.substr(b, e - b + 1);
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The character data directly inside `node`, exactly as it stands.
std::string NodeText(const pugi::xml_node& node) {
  std::string out;
  for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
  }
  return out;
}

struct XmlFilter {
  std::string enabled;
  bool hasEnabled = false;
  std::string type;
  std::string level;
  std::string levelmatch;
  std::vector<XmlProperty> props;
};

// The level a word of log.xml selects; false for a word outside the table.
bool LevelFromWord(const std::string& word, LogLevel& level) {
  static constexpr struct {
    const char* word;
    LogLevel level;
  } kWords[] = {{"FINEST", 0}, {"FINE", 1},    {"DEBUG", 2}, {"TRACE", 3},
                {"INFO", 4},   {"WARNING", 5}, {"ERROR", 6}, {"CRITICAL", 6}};
  for (const auto& w : kWords) {
    if (word == w.word) {
      level = w.level;
      return true;
    }
  }
  return false;
}

LogOp OpFromWord(const std::string& word) {
  if (word == "EQ") return kOpEq;
  if (word == "LT") return kOpLe;
  return kOpGe;
}

// The whole file, or an error text in the loader's form.
std::string ReadWhole(const std::string& path, std::string& data) {
  std::FILE* f = util::OpenFileForRead(path);
  if (f == nullptr) {
    return util::Sprintf("LoadConfiguration: Error: Could not open %q for reading: %s\n", path,
                         std::strerror(errno));
  }
  char buf[8192];
  for (;;) {
    errno = 0;
    const size_t n = std::fread(buf, 1, sizeof buf, f);
    data.append(buf, n);
    if (n < sizeof buf) {
      if (std::ferror(f)) {
        const int e = errno != 0 ? errno : EIO;
        std::fclose(f);
        return util::Sprintf("LoadConfiguration: Error: Could not read %q: %s\n", path,
                             std::strerror(e));
      }
      break;
    }
  }
  std::fclose(f);
  return std::string();
}

std::string ParseError(const std::string& path, const std::string& why) {
  return util::Sprintf("LoadConfiguration: Error: Could not parse XML configuration in %q: %s\n",
                       path, why);
}

// Parses the document into its filters; the error text in the loader's form.
std::string ParseFilters(const std::string& path, const std::string& data,
                         std::vector<XmlFilter>& filters) {
  pugi::xml_document doc;
  // The bytes are taken as UTF-8 whatever they claim; a declaration of another
  // encoding is refused below.
  const pugi::xml_parse_result res = doc.load_buffer(
      data.data(), data.size(),
      pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata, pugi::encoding_utf8);
  if (!res) {
    return ParseError(path, util::Sprintf("%s at offset %d", res.description(),
                                          static_cast<int64_t>(res.offset)));
  }
  for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
    if (n.type() != pugi::node_declaration) continue;
    const pugi::xml_attribute enc = n.attribute("encoding");
    if (enc && !EqualFold(enc.value(), "utf-8")) {
      return ParseError(path,
                        util::Sprintf("encoding %q declared, only UTF-8 is read", enc.value()));
    }
  }
  const pugi::xml_node root = doc.document_element();
  for (pugi::xml_node f = root.child("filter"); f; f = f.next_sibling("filter")) {
    XmlFilter x;
    if (const pugi::xml_attribute a = f.attribute("enabled")) {
      x.hasEnabled = true;
      x.enabled = a.value();
    }
    if (const pugi::xml_node c = f.child("type")) x.type = NodeText(c);
    if (const pugi::xml_node c = f.child("level")) x.level = NodeText(c);
    if (const pugi::xml_node c = f.child("levelmatch")) x.levelmatch = NodeText(c);
    for (pugi::xml_node p = f.child("property"); p; p = p.next_sibling("property")) {
      x.props.push_back({p.attribute("name").value(), std::string(Trim(NodeText(p)))});
    }
    filters.push_back(std::move(x));
  }
  return std::string();
}

// Where a filter stands, for warnings: its place among the filters of the
// document (from 1) when known, its type and, for a file, its file name.
std::string FilterLabel(int filterNo, std::string_view type, const std::string* file) {
  std::string what(type);
  if (file != nullptr) what += util::Sprintf(" %q", *file);
  if (filterNo <= 0) return what + " filter";
  return util::Sprintf("filter %d (%s)", filterNo, what);
}

void WarnPatternFaults(const std::string& path, const std::string& label,
                       const std::string& value) {
  for (const std::string& fault : LinePatternFaults(value)) {
    util::WriteStderr(util::Sprintf("LoadConfiguration: Warning: Format %q of %s in %s: %s\n",
                                    value, label, path, fault));
  }
}

// True iff `text` is digits with an optional "+" before them and an optional
// K, M or G after them, and its value fits.
bool IsSizeText(std::string_view text, int64_t unit) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const size_t digits = text.find_first_not_of("0123456789");
  if (digits == 0 || text.empty()) return false;
  if (digits != std::string_view::npos &&
      (digits + 1 != text.size() ||
       std::string_view("KkMmGg").find(text.back()) == std::string_view::npos)) {
    return false;
  }
  // strToNumSuffix gives 0 for a value that does not fit; a real 0 has only zeros.
  return strToNumSuffix(text, unit) != 0 ||
         text.find_first_not_of("0KkMmGg") == std::string_view::npos;
}

// A maxsize or cachesize value; 0, with a warning, for anything but a size.
int64_t SizeProperty(const std::string& path, const std::string& label, const XmlProperty& p) {
  const std::string_view text = Trim(p.Value);
  if (IsSizeText(text, 1024)) return strToNumSuffix(text, 1024);
  util::WriteStderr(
      util::Sprintf("LoadConfiguration: Warning: Property %q of %s in %s is not a size (digits and "
                    "an optional K, M or G): %q; 0 is used\n",
                    p.Name, label, path, std::string(text)));
  return 0;
}

std::string PatternFromProperty(const std::string& value) {
  std::string p(Trim(value));
  p += "\r\n";
  return p;
}

}  // namespace

int64_t strToNumSuffix(std::string_view text, int64_t unit) {
  int64_t mult = 1;
  if (text.size() >= 2) {
    bool suffix = true;
    switch (text.back()) {
      case 'K':
      case 'k':
        mult = unit;
        break;
      case 'M':
      case 'm':
        mult = unit * unit;
        break;
      case 'G':
      case 'g':
        mult = unit * unit * unit;
        break;
      default:
        suffix = false;
        break;
    }
    if (suffix) text.remove_suffix(1);
  }
  // A sign, then digits only.
  bool plus = false;
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    plus = true;
  }
  if (text.empty() || (plus && text.front() == '-')) return 0;
  int64_t n = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), n, 10);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return 0;
  int64_t out = 0;
  if (__builtin_mul_overflow(n, mult, &out)) return 0;
  return out;
}

std::shared_ptr<LoggerConsoleWriter> xmlToConsoleLogWriter(const std::string& filename,
                                                           const std::vector<XmlProperty>& props,
                                                           bool create, int filterNo) {
  std::string pattern = kXmlDefaultPattern;
  const XmlProperty* format = nullptr;
  for (const XmlProperty& p : props) {
    if (p.Name == "format") {
      pattern = PatternFromProperty(p.Value);
      format = &p;
    } else {
      util::WriteStderr(util::Sprintf(
          "LoadConfiguration: Warning: Unknown property \"%s\" for console filter in %s\n", p.Name,
          filename));
    }
  }
  if (format != nullptr) {
    WarnPatternFaults(filename, FilterLabel(filterNo, "console", nullptr),
                      std::string(Trim(format->Value)));
  }
  if (!create) return nullptr;
  auto w = NewLoggerConsoleWriter();
  w->SetMsgFormat(pattern);
  return w;
}

std::shared_ptr<LoggerTypeFileWriter> xmlToFileLogWriter(const std::string& filename,
                                                         const std::vector<XmlProperty>& props,
                                                         bool create, int filterNo) {
  std::string pattern = kXmlDefaultPattern;
  std::string file;
  // The last of each counts; they are checked once the file name is known.
  const XmlProperty* format = nullptr;
  const XmlProperty* maxsize = nullptr;
  const XmlProperty* cachesize = nullptr;
  for (const XmlProperty& p : props) {
    if (p.Name == "format") {
      pattern = PatternFromProperty(p.Value);
      format = &p;
    } else if (p.Name == "filename") {
      file = std::string(Trim(p.Value));
    } else if (p.Name == "maxsize") {
      maxsize = &p;
    } else if (p.Name == "cachesize") {
      cachesize = &p;
    } else {
      util::WriteStderr(util::Sprintf(
          "LoadConfiguration: Warning: Unknown property \"%s\" for file filter in %s\n", p.Name,
          filename));
    }
  }
  const std::string label = FilterLabel(filterNo, "file", &file);
  if (format != nullptr) WarnPatternFaults(filename, label, std::string(Trim(format->Value)));
  const int64_t maxSize = maxsize != nullptr ? SizeProperty(filename, label, *maxsize) : 0;
  int64_t cacheSize = cachesize != nullptr ? SizeProperty(filename, label, *cachesize) : 0;
  if (cacheSize > kMaxFileCacheSize) {
    // A buffer that large would only be memory taken; it also has to be had.
    util::WriteStderr(util::Sprintf(
        "LoadConfiguration: Warning: Property %q of %s in %s is above %dM: %q; %dM is used\n",
        cachesize->Name, label, filename, kMaxFileCacheSize >> 20,
        std::string(Trim(cachesize->Value)), kMaxFileCacheSize >> 20));
    cacheSize = kMaxFileCacheSize;
  }
  if (file.empty()) {
    util::WriteStderr(util::Sprintf(
        "LoadConfiguration: Error: Required property \"%s\" for file filter missing in %s\n",
        "filename", filename));
    return nullptr;
  }
  if (!create) return nullptr;
  auto w = NewLoggerTypeFileWriter(file);
  w->SetMsgFormat(pattern);
  w->ConfigMaxFileSize(maxSize);
  w->ConfigFileCacheSize(cacheSize);
  return w;
}

std::string LoadXmlConfiguration(const std::string& path, const AddWriterFunc& add) {
  std::string data;
  if (std::string err = ReadWhole(path, data); !err.empty()) return err;
  std::vector<XmlFilter> filters;
  if (std::string err = ParseFilters(path, data, filters); !err.empty()) return err;
  int filterNo = 0;
  for (const XmlFilter& f : filters) {
    ++filterNo;
    if (f.hasEnabled && f.enabled == "false") continue;
    const LogOp op = OpFromWord(f.levelmatch);
    LogLevel level = kLevelInfo;
    if (!LevelFromWord(f.level, level)) {
      util::WriteStderr(util::Sprintf(
          "LoadConfiguration: Error: Required child <%s> for filter has unknown value in %s: %s\n",
          "level", path, f.level));
      level = kLevelInfo;
    }
    if (f.type == "file") {
      if (auto w = xmlToFileLogWriter(path, f.props, true, filterNo)) {
        w->SetLvlFilter(level, op);
        add(std::move(w));
      }
    } else if (f.type == "console") {
      if (auto w = xmlToConsoleLogWriter(path, f.props, true, filterNo)) {
        w->SetLvlFilter(level, op);
        add(std::move(w));
      }
    } else {
      util::WriteStderr(
          util::Sprintf("LoadConfiguration: Error: Could not load XML configuration in %s: unknown "
                        "filter type \"%s\"\n",
                        path, f.type));
    }
  }
  return std::string();
}

std::string SafeLoggerLoadXmlConfiguration(SafeLogger& logger, const std::string& path) {
  return LoadXmlConfiguration(
      path, [&logger](std::shared_ptr<ILogWriter> w) { logger.AddWriter(std::move(w)); });
}

}  // namespace logging
