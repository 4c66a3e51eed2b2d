#pragma once

namespace norb::shell {

// Builds the host (state objects, commands, windows) and runs it to the end.
int run_application(int argc, char** argv);

}  // namespace norb::shell
