// The edit tests' sequence notation, shared with this folder's binary.
#include "../edit/notation.cpp"
