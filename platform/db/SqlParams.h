#pragma once

#include <string>
#include <vector>

// A statement text with its ":NAME" placeholders turned into the client API's "?" markers.
struct TParsedSql {
    std::string Text;               // what the server is given
    std::vector<std::string> Names; // the name of each marker, in the order of the markers
};

// A placeholder is a colon followed by letters, digits, "_" or "$". Colons inside string
// literals, quoted names and comments ("--" to the end of the line, "/* */") are text; so is
// a colon followed by anything else.
TParsedSql ParseSqlParams(const std::string& sql);

// ASCII letter case ignored, as the server does for unquoted names.
bool SameName(const std::string& a, const std::string& b);
