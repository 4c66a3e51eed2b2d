/*
 * Hands the arguments to the shell and returns its exit code.
 */
#include "shell/application.hpp"

int main(int argc, char** argv) { return norb::shell::run_application(argc, argv); }
