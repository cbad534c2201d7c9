// The "source" of a record: the qualified name of the function that logged it and
// the line, taken from the std::source_location of the call.
#pragma once

#include <source_location>
#include <string>
#include <string_view>

namespace logging {

// The caller's fully qualified function name, without return type, parameter
// list or template bindings, from a compiler's function signature text:
// "void gnss::A::doPrint(int) const" gives "gnss::A::doPrint"; a lambda inside it
// gives "gnss::A::doPrint::<lambda>".
std::string QualifiedFunctionName(std::string_view signature);

// "<qualified function name>:<line>", or "" when nothing is known of the caller.
std::string CallerSource(const std::source_location& caller);
void AppendCallerSource(std::string& out, const std::source_location& caller);

}  // namespace logging
