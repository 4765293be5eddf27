#pragma once
// A compact text for small sequences in edit tests.
//
// Tracks from the top down, split by "|", get the ids t1, t2, ...; a track's
// words are the flags "locked", "nofollow" and "compound", then items written
// [kind:]id@start+duration with optional /in and ~link, kind one of clip
// (the default), snd (a clip without picture), cad, title, sub, fx and tr
// (a transition "cross").
// dump() writes the same text back, so an expected state is a string.

#include "dravkit/sequence/records.h"

#include <string>

namespace edittest {

dravkit::sequence::Sequence parse(const std::string& text);
std::string dump(const dravkit::sequence::Sequence& sequence);
// The project text of the sequence: equal texts, equal sequences.
std::string documentOf(const dravkit::sequence::Sequence& sequence);

}  // namespace edittest
