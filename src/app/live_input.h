// The command line's view of live inputs: which source the options ask for,
// and the listing of an NTRIP caster's streams.
#pragma once

#include <string>

#include "app/options.h"
#include "input/open_source.h"

namespace app {

input::SourceOptions LiveInput(const Options& opts);

// The input as a line may name it: a URL loses its password.
std::string ShownInput(const std::string& input);

// ntrip://host[:port]/ : prints the caster's streams in columns on standard
// output. The exit status: 0, or 1 with an error line on standard error.
int ListCasterTable(const Options& opts);

}  // namespace app
