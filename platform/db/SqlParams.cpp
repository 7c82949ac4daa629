#include "SqlParams.h"

#include <cstddef>

namespace {

bool IsNameChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
}

char AsciiUpper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The index just past the end of what starts at i and runs until `close` (included), or the
// end of the text when it is never closed.
std::size_t SkipPast(const std::string& s, std::size_t i, const std::string& close)
{
    const std::size_t end = s.find(close, i);
    return end == std::string::npos ? s.size() : end + close.size();
}

} // namespace

TParsedSql ParseSqlParams(const std::string& sql)
{
    TParsedSql parsed;
    std::size_t i = 0;
    while (i < sql.size()) {
        const char c = sql[i];
        std::size_t next = i + 1;
        if (c == '\'' || c == '"') {
            // A doubled quote inside reads as the end and the start of two adjacent pieces,
            // which comes to the same.
            next = SkipPast(sql, i + 1, std::string(1, c));
        } else if (c == '-' && i + 1 < sql.size() && sql[i + 1] == '-') {
            next = SkipPast(sql, i + 2, "\n");
        } else if (c == '/' && i + 1 < sql.size() && sql[i + 1] == '*') {
            next = SkipPast(sql, i + 2, "*/");
        } else if (c == ':' && i + 1 < sql.size() && IsNameChar(sql[i + 1])) {
            std::size_t end = i + 1;
            while (end < sql.size() && IsNameChar(sql[end]))
                ++end;
            parsed.Names.push_back(sql.substr(i + 1, end - i - 1));
            parsed.Text += '?';
            i = end;
            continue;
        }
        parsed.Text.append(sql, i, next - i);
        i = next;
    }
    return parsed;
}

bool SameName(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiUpper(a[i]) != AsciiUpper(b[i]))
            return false;
    return true;
}
