// The page as one HTML file: the template with its style, script and data put
// in, written whole to a new file beside the target and renamed over it, so that
// a reader (a browser reloading) never sees half a page.
#pragma once

#include <string>
#include <string_view>

namespace html {

// The page's text around `json`, the data (already safe inside <script>).
std::string PageText(std::string_view json);

class PageWriter {
 public:
  explicit PageWriter(std::string path) : path_(std::move(path)) {}

  // Writes `page` to the path. A failure is said once on standard error, with
  // the path and the reason; false then, and the run goes on.
  bool Write(std::string_view page);

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool said_ = false;
};

}  // namespace html
