#include "input/ntrip_answer.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <string_view>

#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include "input/stream_url.h"

namespace input {

namespace http = boost::beast::http;

namespace {

// Longest status line looked for before the answer counts as malformed.
constexpr size_t kMaxFirstLine = 8192;
// Longest HTTP header looked for (the parser's own limit is the same).
constexpr size_t kMaxHeader = 8192;
// Bytes that may wait for the rest of a chunk-size line.
constexpr size_t kMaxPending = 64 * 1024;

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}

std::string_view WithoutCr(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

class NtripAnswer::HttpParser {
 public:
  HttpParser() {
    parser.eager(true);
    // A stream has no end. (Boost 1.74 takes "no limit" for a limit of 0 when a
    // Content-Length is given, so the largest limit stands for none.)
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
  }
  http::response_parser<http::buffer_body> parser;
};

NtripAnswer::NtripAnswer(bool want_table) : want_table_(want_table) {}

NtripAnswer::~NtripAnswer() = default;

void NtripAnswer::Feed(std::span<const uint8_t> bytes, std::vector<uint8_t>& payload) {
  if (complete_ || kind_ == Kind::kMalformed || bytes.empty()) return;
  if (http_) {
    feedHttp(bytes, payload);
  } else if (kind_ == Kind::kStream && !icy_header_) {
    payload.insert(payload.end(), bytes.begin(), bytes.end());
  } else if (kind_ == Kind::kStream) {
    pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    feedIcyHeader(payload);
  } else if (kind_ == Kind::kTable) {
    feedRev1Table(bytes);
  } else {
    pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    feedFirstLine(payload);
  }
}

void NtripAnswer::feedFirstLine(std::vector<uint8_t>& payload) {
  if (after_interim_) {
    // Empty lines may separate the answers.
    pending_.erase(0, std::min(pending_.find_first_not_of("\r\n"), pending_.size()));
    if (pending_.empty()) return;
  }
  if (!std::isalpha(static_cast<unsigned char>(pending_.front()))) {
    kind_ = Kind::kMalformed;
    error_ = "the answer is not an NTRIP caster's: it begins with bytes, not a status line";
    return;
  }
  const size_t nl = pending_.find('\n');
  // Judged by where the line ends, not by how much has come: the same answer
  // whatever the reads were.
  if (nl == std::string::npos ? pending_.size() > kMaxFirstLine : nl > kMaxFirstLine) {
    kind_ = Kind::kMalformed;
    error_ = "the answer is not an NTRIP caster's: no status line";
    return;
  }
  if (nl == std::string::npos) return;
  const std::string line(WithoutCr(std::string_view(pending_).substr(0, nl)));
  if (StartsWith(line, "ICY 200")) {
    kind_ = Kind::kStream;
    form_ = "Ntrip/1.0";
    icy_header_ = true;
    pending_.erase(0, nl + 1);
    feedIcyHeader(payload);
  } else if (StartsWith(line, "SOURCETABLE 200")) {
    kind_ = Kind::kTable;
    form_ = "Ntrip/1.0";
    std::string rest = pending_.substr(nl + 1);
    pending_.clear();
    feedRev1Table(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(rest.data()), rest.size()));
  } else if (StartsWith(line, "HTTP/")) {
    http_ = true;
    http_parser_ = std::make_unique<HttpParser>();
    std::string all;
    all.swap(pending_);
    feedHttp(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(all.data()), all.size()),
             payload);
  } else if (StartsWith(line, "ICY ")) {
    // A rev 1 caster that refuses in its own form.
    kind_ = Kind::kRefused;
    status_ = std::atoi(line.c_str() + 4);
    const size_t sp = line.find(' ', 4);
    reason_ = sp == std::string::npos ? "" : PrintableText(line.substr(sp + 1));
    complete_ = true;
  } else {
    kind_ = Kind::kMalformed;
    error_ = "the answer is not an NTRIP caster's: \"" + PrintableText(line, 80) + "\"";
  }
}

// Some rev 1 casters send header lines or an empty line after "ICY 200 OK".
// They are not stream bytes: counted as such, they would make a caster that
// answers and closes look like one that carried data.
void NtripAnswer::feedIcyHeader(std::vector<uint8_t>& payload) {
  while (icy_header_ && !pending_.empty()) {
    const unsigned char c = static_cast<unsigned char>(pending_.front());
    if (c != '\r' && c != '\n' && !std::isalpha(c)) {
      icy_header_ = false;  // a frame's first byte, or anything else: the stream
      break;
    }
    const size_t nl = pending_.find('\n');
    if (nl == std::string::npos) {
      const bool cr_only = c == '\r' && pending_.size() == 1;
      if (!cr_only && (c == '\r' || pending_.size() > kMaxFirstLine)) icy_header_ = false;
      if (icy_header_) return;  // the rest of the line is still to come
      break;
    }
    const std::string_view line = WithoutCr(std::string_view(pending_).substr(0, nl));
    if (nl > kMaxFirstLine) {
      icy_header_ = false;  // judged by where the line ends, whatever the reads were
    } else if (line.empty()) {
      pending_.erase(0, nl + 1);
      icy_header_ = false;
    } else if (line.find(':') != std::string_view::npos && std::isalpha(c)) {
      pending_.erase(0, nl + 1);
    } else {
      icy_header_ = false;
    }
  }
  payload.insert(payload.end(), pending_.begin(), pending_.end());
  pending_.clear();
}

void NtripAnswer::feedRev1Table(std::span<const uint8_t> bytes) {
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // Header lines up to an empty one; some casters start the table at once.
  while (!rev1_table_header_done_) {
    const size_t nl = pending_.find('\n');
    if (nl == std::string::npos) {
      if (pending_.size() > kMaxPending) rev1_table_header_done_ = true;
      return;
    }
    const std::string_view line = WithoutCr(std::string_view(pending_).substr(0, nl));
    if (StartsWith(line, "STR;") || StartsWith(line, "CAS;") || StartsWith(line, "NET;")) {
      rev1_table_header_done_ = true;
      break;
    }
    const bool empty = line.empty();
    pending_.erase(0, nl + 1);
    if (empty) rev1_table_header_done_ = true;
  }
  const size_t before = body_.size();
  keepBody(pending_.data(), pending_.size());
  pending_.clear();
  // The table ends with its end mark; whatever follows in the same read is not part of it.
  static constexpr std::string_view kEnd = "ENDSOURCETABLE";
  const size_t from = before > kEnd.size() ? before - kEnd.size() : 0;
  const size_t end = body_.find(kEnd, from);
  if (end != std::string::npos) body_.resize(end + kEnd.size());
  if (end != std::string::npos) complete_ = true;
}

namespace {

// Where the header ends (just past its empty line), with CRLF or bare LF line
// ends; npos while it has not ended.
size_t HeaderEnd(std::string_view s) {
  for (size_t nl = s.find('\n'); nl != std::string_view::npos; nl = s.find('\n', nl + 1)) {
    size_t next = nl + 1;
    if (next < s.size() && s[next] == '\r') ++next;
    if (next < s.size() && s[next] == '\n') return next + 1;
  }
  return std::string_view::npos;
}

// The header with every line ending in CRLF, as the HTTP parser wants it.
std::string WithCrlf(std::string_view header) {
  std::string out;
  out.reserve(header.size() + 32);
  for (size_t i = 0; i < header.size(); ++i) {
    if (header[i] == '\n' && (i == 0 || header[i - 1] != '\r')) out += '\r';
    out += header[i];
  }
  return out;
}

}  // namespace

// The header goes to the parser in one piece: given part of a malformed header
// it can judge differently than given all of it. False while it is incomplete.
bool NtripAnswer::takeHeader() {
  const size_t end = HeaderEnd(pending_);
  if (end == std::string::npos ? pending_.size() > kMaxHeader : end > kMaxHeader) {
    kind_ = Kind::kMalformed;
    error_ = "the caster's answer is not valid HTTP: its header never ends";
    return false;
  }
  if (end == std::string::npos) return false;
  pending_ = WithCrlf(std::string_view(pending_).substr(0, end)) + pending_.substr(end);
  return true;
}

void NtripAnswer::feedHttp(std::span<const uint8_t> bytes, std::vector<uint8_t>& payload) {
  pending_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  auto& p = http_parser_->parser;
  if (!p.is_header_done() && !takeHeader()) return;
  std::array<char, 4096> out;
  size_t at = 0;
  bool interim = false;
  // Never an empty input: the parser takes that for the end of a body.
  while (!complete_ && kind_ != Kind::kMalformed && at < pending_.size()) {
    auto& body = p.get().body();
    body.data = out.data();
    body.size = out.size();
    body.more = true;
    boost::beast::error_code ec;
    const size_t used = p.put(boost::asio::buffer(pending_.data() + at, pending_.size() - at), ec);
    at += used;
    const size_t got = out.size() - body.size;
    if (kind_ == Kind::kPending && p.is_header_done()) {
      // 1xx answers are interim: the real one follows.
      if (p.get().result_int() / 100 == 1) {
        interim = true;
        break;
      }
      onHttpHeader();
    }
    if (got > 0) {
      if (kind_ == Kind::kStream) {
        payload.insert(payload.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(got));
      } else {
        keepBody(out.data(), got);
      }
    }
    if (p.is_done()) {
      complete_ = true;
    } else if (ec == http::error::need_buffer) {
      continue;
    } else if (ec == http::error::need_more) {
      break;
    } else if (ec) {
      if (kind_ == Kind::kPending) {
        kind_ = Kind::kMalformed;
        error_ = "the caster's answer is not valid HTTP: " + ec.message();
      } else {
        error_ = "the caster's answer broke off: " + ec.message();
        complete_ = true;
      }
    } else if (used == 0 && got == 0) {
      break;
    }
  }
  pending_.erase(0, at);
  if (interim) {
    // The real answer is judged afresh, as the first one was.
    http_ = false;
    http_parser_.reset();
    after_interim_ = true;
    if (!pending_.empty()) feedFirstLine(payload);
    return;
  }
  if (!complete_ && pending_.size() > kMaxPending) {
    error_ = "the caster's answer has a header or chunk line that never ends";
    if (kind_ == Kind::kPending) kind_ = Kind::kMalformed;
    complete_ = true;
  }
}

void NtripAnswer::onHttpHeader() {
  const auto& m = http_parser_->parser.get();
  status_ = static_cast<int>(m.result_int());
  reason_ = PrintableText(std::string_view(m.reason().data(), m.reason().size()));
  const auto version = m.find("Ntrip-Version");
  if (version != m.end()) {
    form_ = PrintableText(std::string_view(version->value().data(), version->value().size()), 40);
  } else {
    form_ = m.version() == 11 ? "HTTP/1.1" : "HTTP/1.0";
  }
  if (http_parser_->parser.chunked()) form_ += ", chunked";
  const auto type = m.find(http::field::content_type);
  const bool table_type =
      type != m.end() &&
      StartsWithNoCase(std::string_view(type->value().data(), type->value().size()),
                       "gnss/sourcetable");
  if (status_ != 200) {
    kind_ = Kind::kRefused;
  } else if (want_table_ || table_type) {
    kind_ = Kind::kTable;
  } else {
    kind_ = Kind::kStream;
  }
}

// "HTTP/1.0 401 Unauthorized" with nothing after it: a refusal all the same.
bool NtripAnswer::takeStatusLine(std::string_view line) {
  const size_t sp = line.find(' ');
  if (!StartsWith(line, "HTTP/") || sp == std::string_view::npos || line.size() < sp + 4)
    return false;
  int code = 0;
  for (size_t i = sp + 1; i < sp + 4; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    code = code * 10 + (line[i] - '0');
  }
  if (code == 200 || code < 100) return false;
  kind_ = Kind::kRefused;
  status_ = code;
  reason_ = line.size() > sp + 5 ? PrintableText(line.substr(sp + 5)) : "";
  return true;
}

bool NtripAnswer::BodyDelimited() const {
  if (!http_parser_ || !http_parser_->parser.is_header_done()) return false;
  return http_parser_->parser.chunked() || http_parser_->parser.content_length().has_value();
}

void NtripAnswer::keepBody(const char* data, size_t n) {
  const size_t room = kMaxBody - std::min(kMaxBody, body_.size());
  body_.append(data, std::min(room, n));
  if (n > room) body_cut_ = complete_ = true;
}

void NtripAnswer::Eof() {
  if (complete_) return;
  complete_ = true;
  if (kind_ == Kind::kPending && http_) {
    const size_t nl = pending_.find('\n');
    if (nl != std::string::npos &&
        takeStatusLine(WithoutCr(std::string_view(pending_).substr(0, nl))))
      return;
  }
  if (kind_ == Kind::kPending) {
    kind_ = Kind::kMalformed;
    error_ = pending_.empty() ? "the caster closed the connection without an answer"
                              : "the caster closed the connection in the middle of its answer";
    return;
  }
  if (http_) {
    boost::beast::error_code ec;
    http_parser_->parser.put_eof(ec);
  }
}

}  // namespace input
