// The recording vector context of the toolkit's tests, for the Beats section.
#include "tests/dravkit/ui/ui_env.cpp"
