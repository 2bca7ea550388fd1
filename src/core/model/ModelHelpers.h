#pragma once

#include <string>
#include <string_view>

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
