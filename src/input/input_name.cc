#include "input/input_name.h"

#include <utility>

namespace input {

InputName InputName::File(std::string path) {
  InputName n;
  n.path = std::move(path);
  return n;
}

InputName InputName::Stdin() {
  InputName n = File("-");
  n.kind = Kind::kStdin;
  return n;
}

std::string InputName::Shown() const { return IsNetwork() ? url.shown : path; }

util::StatusOr<InputName> ClassifyInput(std::string_view text) {
  if (text.empty()) return util::Status::InvalidInput("no input named");
  if (text == "-") return InputName::Stdin();
  if (!IsNetworkUrl(text)) return InputName::File(std::string(text));
  util::StatusOr<StreamUrl> parsed = ParseStreamUrl(text);
  if (!parsed.ok()) return parsed.status();
  StreamUrl url = std::move(parsed).value();
  InputName n;
  n.kind = url.IsNtrip() && url.mountpoint.empty() ? InputName::Kind::kCasterTable
                                                   : InputName::Kind::kStream;
  n.url = std::move(url);
  return n;
}

}  // namespace input
