// The page's template, style sheet and script (src/html/page/), compiled in at
// build time so that the tool writes a page on its own.
#pragma once

#include <string_view>

namespace html {

// The template: the style, the script and the data go in at the markers
// /*STYLE*/, /*SCRIPT*/ and /*DATA*/.
extern const std::string_view kPageHtml;
extern const std::string_view kPageCss;
extern const std::string_view kPageJs;

}  // namespace html
