// Halvora desktop program. It takes no arguments and reads no environment
// variables of its own.
#include "halvora/host/start.hpp"

int main() { return halvora::host::runHalvora(); }
