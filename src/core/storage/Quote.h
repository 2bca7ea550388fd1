#pragma once

#include <string>

// The text itself when it is one plain identifier (a letter, then letters,
// digits and "_"); otherwise the text in double quotes with a backslash before
// every double quote and every backslash, as ScanToken reads it back.
std::string QuoteIfNeeded(const std::string& text);

// The text in double quotes, escaped as by QuoteIfNeeded.
std::string QuoteAlways(const std::string& text);
