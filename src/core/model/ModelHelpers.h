#pragma once

#include "core/model/FloatVector.h"

#include <string>
#include <string_view>

class CVolume;

// Small text and numeric helpers of the model's text forms and of the surface
// code.

// Text from outside as a message quotes it: the first 40 characters, "..."
// when there were more.
std::string Clip(std::string_view text);

// The text without the blanks (" " only) that stand outside single or double
// quotes; a quote preceded by a backslash does not close its text.
std::string RemoveBlanksOutsideQuotes(const std::string& text);

// Splits `key = rule`: the key is a double-quoted token (unescaped) or the
// text before the first "=" without trailing blanks; the rule keeps its
// leading "=" and loses its blanks outside quotes.  Without "=" after the key
// the rule is empty.
void SplitKeyAndRule(const std::string& line, std::string& key, std::string& rule);
// Splits `"first", second = rule`.  A first key that is not quoted runs to
// the first "=", so a pair needs a quoted first key.
void SplitKeyPairAndRule(const std::string& line, std::string& secondKey, std::string& firstKey,
                         std::string& rule);

// Unit vector of the negative gradient of the volume's values at a point,
// from central differences 0.99 grid steps wide.  Answers 1, or 0 when the
// gradient is too small to normalise.
int VolumeGradient(const FloatVector& point, float out[3], const CVolume& volume);
// Unit vector of the positive gradient, from differences half a step wide.
int VolumeGradientUphill(const FloatVector& point, float out[3], const CVolume& volume);
