#include "html/page_writer.h"

#include <filesystem>
#include <system_error>

#include "html/page_assets.h"
#include "util/platform.h"
#include "util/status.h"

namespace html {

namespace {

// `text` with the first `marker` replaced by `with`.
void Put(std::string& text, std::string_view marker, std::string_view with) {
  const size_t at = text.find(marker);
  if (at != std::string::npos) text.replace(at, marker.size(), with);
}

}  // namespace

std::string PageText(std::string_view json) {
  std::string page(kPageHtml);
  // The data last: it is the only part that is not ours, and no marker is
  // looked for in it.
  Put(page, "/*STYLE*/", kPageCss);
  Put(page, "/*SCRIPT*/", kPageJs);
  Put(page, "/*DATA*/", json);
  return page;
}

bool PageWriter::Write(std::string_view page) {
  const std::string tmp = path_ + ".tmp";
  std::string error;
  const util::StatusOr<int> fd = util::OpenTruncateFile(tmp);
  if (!fd.ok()) {
    error = "cannot create " + tmp + ": " + fd.status().message();
  } else {
    size_t written = 0;
    util::Status st = util::WriteAllFdReport(fd.value(), page, written);
    util::CloseFd(fd.value());
    if (st.ok()) st = util::RenameReplacing(tmp, path_);
    if (!st.ok()) {
      error = st.message();
      std::error_code ec;
      std::filesystem::remove(util::FsPath(tmp), ec);
    }
  }
  if (error.empty()) return true;
  if (!said_) {
    said_ = true;
    util::WriteStderr("rtcmscope: cannot write the HTML page " + path_ + ": " + error +
                      "; the run goes on without it\n");
  }
  return false;
}

}  // namespace html
