#pragma once

#include <string>
#include <string_view>

// Keyword-line functions.  A keyword line is a text of tokens, each a bare
// keyword (KEY) or a keyword with a value (KEY=VALUE); blanks around "=" are
// not part of a token.  A token's key is its text before the first "=".
// Keyword lists are texts with a blank before, between and after the words;
// a key is in a list when the list holds blank, key, blank (case-sensitive).
// Every function that returns tokens returns each followed by one blank, in
// line order, and stops at the first empty token.

// The next token from `position`, which moves past what was read; an empty
// token at the end of the line.  "KEY = VALUE" reads as "KEY=VALUE".
std::string NextKeywordToken(const std::string& line, size_t& position);
// The key of the next token (a view into the line), with `position` moving
// exactly as NextKeywordToken moves it; empty at the end of the line.
std::string_view NextKeywordKey(const std::string& line, size_t& position);
// The key of a token: its text before the first "=".
std::string KeywordKey(const std::string& token);

std::string SelectKeywords(const std::string& line, const std::string& list);
std::string RemoveKeywords(const std::string& line, const std::string& list);
// The tokens one of whose key's prefixes (the key itself included) is in the list.
std::string SelectKeywordsByPrefix(const std::string& line, const std::string& list);
// The key of every token, each followed by one blank.
std::string KeywordNames(const std::string& line);
// The tokens whose key, ignoring letter case, did not occur before.
std::string UniqueKeywords(const std::string& line);

// The parts of a line the calculation input keeps in sections of their own,
// by the calculation vocabulary.
std::string PropertyKeywords(const std::string& line);
std::string GraphKeywords(const std::string& line);
std::string ConformerKeywords(const std::string& line);
std::string ConstraintKeywords(const std::string& line);
// The line without its property, graphics, saving and conformer keywords.
std::string RemoveNonJobKeywords(const std::string& line);
// The tokens a stored database entry keeps: tasks, theories and basis sets.
std::string CoreKeywordTokens(const std::string& line);
// The tokens whose key the vocabulary knows as a task, theory, basis set,
// property or graphics keyword.
std::string RecognisedKeywordTokens(const std::string& line);

// The tokens as continuation lines of an input file: each token preceded
// by a blank; a line that holds more than 40 characters is closed as
// "C" + line + "\n" before the next token; the last line ends with "\n".
// An empty text gives "".
std::string WrapKeywordLine(const std::string& text);
// A copy without leading and trailing blanks, tabs, carriage returns and line feeds.
std::string TrimCopy(const std::string& text);

// Whether the line holds " CONSTRAIN " (" PARTIAL "), blanks included.
bool HasConstrainKeyword(const std::string& line);
bool HasPartialKeyword(const std::string& line);
// Adds the keyword (after removing trailing blanks, ending the line in a
// blank) or replaces each occurrence by one blank; nothing when the line
// already is as asked.
void SetConstrainKeyword(std::string& line, bool on);
void SetPartialKeyword(std::string& line, bool on);
