#pragma once

#include <optional>
#include <string>

class CMsgStack;

// Pieces shared by the text forms of cell definitions (a molecule's
// "TextRules", a document's "TextSheet"): one definition per line, the whole
// line in double quotes, the key quoted inside it with backslashes before
// its double quotes and backslashes, the rule as stored.

// `"` + quoted key + rule + `"` and a LF.
std::string CellLine(const std::string& key, const std::string& rule);
// `"` + quoted second key + "," + quoted key + rule + `"` and a LF.
std::string CellPairLine(const std::string& secondKey, const std::string& key,
                         const std::string& rule);
// At least two characters, the first and the last a double quote.
bool IsQuotedLine(const std::string& line);
bool HasNulByte(const std::string& line);
// Adds the warning that a definition on that line of the stream holds a NUL
// byte and was not read; nothing without a message list.
void ReportNulByte(CMsgStack* pMessages, const char* pStreamName, int lineNumber);

// Whether a value reads wholly as a number, as the formula language reads one
// (a sign, digits, a point, an exponent; no blank, hexadecimal, infinity or
// NaN).  The empty text counts as a number: it makes the empty rule "=".
bool ReadsAsNumber(const std::string& text);
// "='text'" with a backslash before every quote and backslash of the text,
// so the formula language reads the text back unchanged.
std::string QuotedTextRule(const std::string& text);
// A value as a rule: a number as it stands, else a quoted text.
std::string ValueRule(const std::string& text);
// The value a rule made by ValueRule holds: the text of a quoted text or of a
// number; null for any other rule (a formula).
std::optional<std::string> RuleValue(const std::string& rule);
