#include <string>
#include <string_view>
#include <vector>

#include "app/entry.h"
#include "input/stream_url.h"
#include "util/platform.h"

int main(int argc, char** argv) {
  util::PrepareStdStreams();
  // Options and file names as UTF-8 on every platform.
  std::vector<std::string> args = util::Utf8Arguments(argc, argv);
  // The copy has what the run needs; the process list loses the passwords now.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    // -rtcmfile=URL as well as the URL alone.
    const size_t eq = arg.starts_with('-') ? arg.find('=') : std::string_view::npos;
    const size_t from = eq == std::string_view::npos ? 0 : eq + 1;
    if (const auto span = input::PasswordSpan(arg.substr(from))) {
      util::HideArgumentPart(argv[i], from + span->first, span->second);
    }
  }
  std::vector<char*> utf8_argv;
  for (auto& a : args) utf8_argv.push_back(a.data());
  utf8_argv.push_back(nullptr);
  return app::Main(static_cast<int>(args.size()), utf8_argv.data());
}
