#pragma once
// Finding the parameter value (0..1) whose value text reads what the user
// typed. Plug-ins only turn values into text, never text into values, so the
// search sets the parameter to trial values and reads the text back.
//
// A typed number is looked for by bisection when the parameter's texts rise
// or fall steadily over 0, 0.25, 0.5, 0.75 and 1 ("-oo" at 0 counts as
// -1000): exactly first, then within 0, 0.1 and 0.2 per cent. Anything else
// (words, or numbers of a parameter that is not monotonic) is looked for by
// stepping through the range, with steps of 0.1, then 0.004, then 0.00016,
// comparing whole texts first and then only their first characters, without
// regard to case.
#include <functional>
#include <optional>
#include <string>

// probe(x) sets the parameter to x and answers its value text. Answers the
// matching value, or nullopt when no trial matched; the parameter is left at
// the last trial either way, so the caller sets the answer (or the old value).
std::optional<float> SearchParameterValue(const std::string& typed, const std::function<std::string(float)>& probe);

// Whether the typed text counts as a number for the search.
bool IsTypedNumber(const std::string& typed);
