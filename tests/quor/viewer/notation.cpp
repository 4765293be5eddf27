// The edit tests' sequence notation, built into this binary too.
#include "../edit/notation.cpp"
