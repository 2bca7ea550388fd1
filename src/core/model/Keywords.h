#pragma once

#include <string>

// Keyword-line helpers of the calculation settings.  A keyword line is a
// blank-separated list of tokens; a token's key is its text before the first
// "=".  The vocabulary deciding which keys are tasks, theories, basis sets,
// property or graphics requests is our own small table
// standing in for the calculation-description library.

// A copy without leading and trailing blanks.
std::string TrimCopy(const std::string& text);
// The key of each token, each followed by one blank.
std::string KeywordNames(const std::string& text);
// The tokens of the line whose key is not among the blank-separated keys,
// each followed by one blank.
std::string RemoveKeywords(const std::string& line, const std::string& keys);
// The property (graphics) requests of a line, each followed by one blank.
std::string PropertyKeywords(const std::string& line);
std::string GraphKeywords(const std::string& line);
// The tokens a stored database entry keeps: tasks, theories and basis sets.
std::string CoreKeywordTokens(const std::string& line);
// The tokens whose key the vocabulary knows, each followed by one blank.
std::string RecognisedKeywordTokens(const std::string& line);
// Each token preceded by a blank; a line that has reached 41 characters is
// closed as "C" + line + "\n" before the next token; the last line ends with
// "\n".  Empty text gives "".
std::string WrapKeywordLine(const std::string& text);
// The line holds " PARTIAL " (blanks included).
bool HasPartialKeyword(const std::string& keywords);

// The vocabulary: each takes a key in upper case.
bool IsTaskKeyword(const std::string& key);
bool IsTheoryKeyword(const std::string& key);
bool IsBasisKeyword(const std::string& key);
bool IsMechanicsKeyword(const std::string& key);
bool IsSemiEmpiricalKeyword(const std::string& key);
bool IsPropertyKeyword(const std::string& key);
bool IsGraphKeyword(const std::string& key);
