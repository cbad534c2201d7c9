// What an NTRIP caster answers to a request, in either revision: rev 1
// ("ICY 200 OK" then the stream; "SOURCETABLE 200 OK" then the table) or rev 2
// (HTTP/1.1, the stream usually in chunked transfer encoding). Fed with the
// bytes as they arrive; knows nothing of sockets.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace input {

class NtripAnswer {
 public:
  enum class Kind {
    kPending,    // the first line or the header is not complete yet
    kStream,     // data follows
    kTable,      // the caster's table
    kRefused,    // an HTTP status other than 200
    kMalformed,  // not what an NTRIP caster answers
  };

  // A caster table or an error page is kept up to this size; the rest is not
  // read.
  static constexpr size_t kMaxBody = 16 * 1024 * 1024;

  // `want_table`: the request asked for the caster's table, so any answer with
  // status 200 is the table.
  explicit NtripAnswer(bool want_table);
  ~NtripAnswer();
  NtripAnswer(const NtripAnswer&) = delete;
  NtripAnswer& operator=(const NtripAnswer&) = delete;

  // Takes the next bytes from the caster; stream bytes, with any transfer
  // encoding removed, are appended to `payload`.
  void Feed(std::span<const uint8_t> bytes, std::vector<uint8_t>& payload);
  // The caster closed the connection.
  void Eof();

  Kind kind() const { return kind_; }
  // The answer is over: a table or an error page was read to its end, a
  // stream's last chunk came, or the connection ended.
  bool Complete() const { return complete_; }
  // kRefused: the status and its reason phrase (printable).
  int status() const { return status_; }
  const std::string& reason() const { return reason_; }
  // The body's end is known from its length or its chunks, not from the close.
  bool BodyDelimited() const;
  // kTable, kRefused: the body read so far.
  const std::string& body() const { return body_; }
  // The body, moved out; body() is empty after.
  std::string TakeBody() { return std::move(body_); }
  // The body went on beyond kMaxBody: body() holds its first kMaxBody bytes.
  bool BodyCut() const { return body_cut_; }
  // kMalformed, or a stream whose encoding broke: what was wrong.
  const std::string& error() const { return error_; }
  // How the caster answered, for a line to people: "Ntrip/2.0, chunked" ...
  const std::string& form() const { return form_; }

 private:
  class HttpParser;

  void feedFirstLine(std::vector<uint8_t>& payload);
  void feedIcyHeader(std::vector<uint8_t>& payload);
  void feedHttp(std::span<const uint8_t> bytes, std::vector<uint8_t>& payload);
  bool takeHeader();
  bool takeStatusLine(std::string_view line);
  void feedRev1Table(std::span<const uint8_t> bytes);
  void onHttpHeader();
  void keepBody(const char* data, size_t n);

  bool want_table_;
  Kind kind_ = Kind::kPending;
  bool complete_ = false;
  bool http_ = false;
  bool rev1_table_header_done_ = false;
  bool icy_header_ = false;     // header lines may follow "ICY 200 OK"
  bool after_interim_ = false;  // a 1xx answer came: the real one follows
  bool body_cut_ = false;
  int status_ = 0;
  std::string reason_;
  std::string body_;
  std::string error_;
  std::string form_;
  std::string pending_;  // bytes not yet parsed
  std::unique_ptr<HttpParser> http_parser_;
};

}  // namespace input
