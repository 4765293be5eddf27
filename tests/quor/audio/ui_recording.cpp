// The recording vector context of the toolkit's tests, for the palettes' graphs.
#include "tests/dravkit/ui/ui_env.cpp"
