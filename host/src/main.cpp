// Halvora desktop program. It reads no environment variables of its own; its one
// command line is "--version", which the update facility uses to check a new
// program file before installing it.
#include "halvora/host/start.hpp"

int main(int argc, char** argv) {
  if (const auto code = halvora::host::answerVersionQuery(argc, argv)) return *code;
  return halvora::host::runHalvora();
}
