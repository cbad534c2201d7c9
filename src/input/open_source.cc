#include "input/open_source.h"

#include <cstdlib>

#include "input/caster_table.h"
#include "input/file_source.h"
#include "input/growing_file_source.h"
#include "input/net_connection.h"
#include "input/reconnecting_source.h"
#include "input/stream_url.h"
#include "util/platform.h"
#include "util/stream_tag.h"

namespace input {

void NoticeToStderr(std::string_view line) {
  std::string text = util::ThreadStreamTag();
  text += line;
  text += '\n';
  (void)util::WriteAllFd(2, text);
}

std::string TlsInsecureWarning(const StreamUrl& url) {
  return "rtcmscope: " + url.shown +
         ": warning: -tls-insecure: the caster's certificate is not checked; whoever answers "
         "gets the credentials and may send any stream";
}

util::StatusOr<std::unique_ptr<ByteSource>> OpenSource(const SourceOptions& opts, Notice notice,
                                                       std::function<void(bool up)> on_link) {
  if (opts.input.kind == InputName::Kind::kCasterTable) {
    return util::Status::InvalidInput("a caster's table of streams is not a stream");
  }
  if (opts.input.kind == InputName::Kind::kStream) {
    StreamUrl url = opts.input.url;
    FillCredentials(url, std::getenv("NTRIP_USER"), std::getenv("NTRIP_PASSWORD"));
    NetSettings net = opts.net;
    if (opts.gga_auto && url.IsNtrip()) {
      auto position = MountpointPosition(url, net, opts.silence);
      if (!position.ok()) {
        return util::Status::InvalidInput("-gga auto: " + position.status().message());
      }
      net.gga = position.value();
    }
    ReconnectingSource::Settings s;
    s.silence = opts.silence;
    s.reconnect = opts.reconnect;
    s.first_pause = opts.first_pause;
    s.max_pause = opts.max_pause;
    s.on_link = std::move(on_link);
    const std::string name = url.shown;
    auto connect = [url, net, notice]() {
      // Said on every connection: nothing vouches for the caster this time either.
      if (url.IsTls() && net.tls_insecure && notice) notice(TlsInsecureWarning(url));
      return std::make_unique<NetConnection>(url, net);
    };
    return std::unique_ptr<ByteSource>(
        std::make_unique<ReconnectingSource>(name, std::move(connect), s, std::move(notice)));
  }
  if (opts.input.kind == InputName::Kind::kStdin) {
    return std::unique_ptr<ByteSource>(FileSource::Stdin());
  }
  util::StatusOr<std::unique_ptr<FileSource>> opened = FileSource::Open(opts.input.path);
  if (!opened.ok()) return opened.status();
  std::unique_ptr<FileSource> file = std::move(opened).value();
  if (opts.follow && file->regular()) {
    return std::unique_ptr<ByteSource>(
        std::make_unique<GrowingFileSource>(std::move(file), std::move(notice)));
  }
  return std::unique_ptr<ByteSource>(std::move(file));
}

}  // namespace input
