// The font tests ask fontconfig through the test's own configuration.
#include "tests/font_env.h"

CQ_TEST_FONT_CONFIG;
