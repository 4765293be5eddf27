// The windows' interface faces come from the test's own fontconfig
// configuration, never the machine's.
#include "tests/font_env.h"

CQ_TEST_FONT_CONFIG;
