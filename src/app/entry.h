// The entry routine of the tool.
#pragma once

namespace app {

int Main(int argc, char** argv);

}  // namespace app
