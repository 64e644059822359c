#pragma once
// Small text helpers of the provider: identifiers, letter case, keywords of SQL texts.

#include <string>
#include <string_view>
#include <vector>

namespace tamsel::data {

// "[" + name + "]"; a name holding "]" (which Jet forbids) or an empty name is refused,
// so that a name can never close its brackets early. what names the kind ("table", ...).
std::string bracketName(const std::string& name, const char* what);

bool equalsNoCase(std::string_view a, std::string_view b);
int compareNoCase(std::string_view a, std::string_view b);
std::string upperAscii(std::string_view text);
std::string_view trim(std::string_view text);

// The SQL text with comments removed from its start; empty when nothing is left.
std::string_view skipLeadingSpaceAndComments(std::string_view sql);

// True when the text starts with these words (any letter case, any blanks between them).
bool startsWithWords(std::string_view sql, std::initializer_list<std::string_view> words);

// The words of the text outside quotes, brackets and parentheses (top level), in upper
// case; used to see what kind of statement a text is.
std::vector<std::string> topLevelWords(std::string_view sql);

// Splits at a separator outside quotes, brackets and parentheses.
std::vector<std::string> splitTopLevel(std::string_view text, char separator);

// A name written as "[name]" or name, without its brackets; the rest of the text after it
// in rest.
std::string takeName(std::string_view text, std::string_view& rest);

} // namespace tamsel::data
