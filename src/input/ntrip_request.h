// The request an NTRIP client sends: rev 2 form, which rev 1 casters take too.
#pragma once

#include <string>
#include <string_view>

#include "input/stream_url.h"

namespace input {

// GET of the URL's mountpoint (the caster's table when it is empty), with
// Ntrip-Version: Ntrip/2.0 and Basic credentials when a user or password is set.
// The text holds the credentials: it goes to the caster and nowhere else.
std::string NtripRequest(const StreamUrl& url);

// RFC 4648 base64 with padding.
std::string Base64(std::string_view bytes);

}  // namespace input
