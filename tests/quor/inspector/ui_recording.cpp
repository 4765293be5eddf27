// The recording vector context of the toolkit's tests, for the inspector's rows.
#include "tests/dravkit/ui/ui_env.cpp"
