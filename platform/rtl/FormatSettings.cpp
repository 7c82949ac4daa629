/*
 * Keeps the process's one TFormatSettings and fills it from a locale. FormatSettingsOfLocale opens
 * a locale object of its own, asks it for the radix character and the strftime patterns, and has
 * the two helpers turn those into date letters and a time separator. LoadFormatSettingsFromLocale
 * assigns the result over the shared instance, so whatever was set there before is lost.
 */
#include "FormatSettings.h"

#include <langinfo.h>
#include <locale.h>

namespace {

// strftime patterns to the runtime's date pattern letters; time fields are dropped, since
// only dates are kept here.
std::string DatePatternOf(const char* strftimePattern)
{
    std::string out;
    for (const char* p = strftimePattern; *p; ++p) {
        if (*p != '%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        // These flags and modifiers change how a field is written, not which field it is, so "%-d"
        // becomes "dd" just as "%d" does.
        while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' || *p == 'E' || *p == 'O')
            ++p;
        switch (*p) {
        case 'd': out += "dd"; break;
        case 'e': out += "d"; break;
        case 'm': out += "MM"; break;
        case 'Y': out += "yyyy"; break;
        case 'y': out += "yy"; break;
        case 'b': case 'h': out += "MMM"; break;
        case 'B': out += "MMMM"; break;
        case 'a': out += "ddd"; break;
        case 'A': out += "dddd"; break;
        case 'F': out += "yyyy-MM-dd"; break;
        case 'D': out += "MM/dd/yy"; break;
        case '%': out.push_back('%'); break;
        // The pattern ended inside a field: stepping back lets the loop's own increment land on
        // the terminator instead of running past it.
        case '\0': --p; break;
        default: break; // a time or zone field
        }
    }
    // A dropped time leaves its blank behind: "%d.%m.%Y %T" is "dd.MM.yyyy " before this trim.
    while (!out.empty() && (out.back() == ' ' || out.back() == ','))
        out.pop_back();
    while (!out.empty() && out.front() == ' ')
        out.erase(out.begin());
    return out;
}

// The first separator character between the fields of a strftime time pattern.
char TimeSeparatorOf(const char* strftimePattern)
{
    for (const char* p = strftimePattern; *p; ++p) {
        if (*p == '%') {
            if (p[1] == 'T' || p[1] == 'R' || p[1] == 'r')
                return ':';
            if (p[1])
                ++p;
            continue;
        }
        if (*p != ' ' && static_cast<unsigned char>(*p) < 0x80)
            return *p;
    }
    return ':';
}

} // namespace

TFormatSettings& FormatSettings()
{
    static TFormatSettings settings;
    return settings;
}

TFormatSettings FormatSettingsOfLocale(const char* localeName)
{
    TFormatSettings s;
    locale_t loc = newlocale(LC_ALL_MASK, localeName, static_cast<locale_t>(nullptr));
    if (!loc)
        loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (!loc)
        return s;
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // The setting is a single char, so a radix of several bytes or outside ASCII is passed over
    // and the default "." stays.
    if (radix && radix[0] && static_cast<unsigned char>(radix[0]) < 0x80 && radix[1] == '\0')
        s.DecimalSeparator = radix[0];
    s.TimeSeparator = TimeSeparatorOf(nl_langinfo_l(T_FMT, loc));
    const std::string shortDate = DatePatternOf(nl_langinfo_l(D_FMT, loc));
    const std::string longDate = DatePatternOf(nl_langinfo_l(D_T_FMT, loc));
    if (!shortDate.empty())
        s.ShortDateFormat = shortDate;
    if (!longDate.empty())
        s.LongDateFormat = longDate;
    // The strings from nl_langinfo_l belong to the locale object, so it is freed only once their
    // contents are copied.
    freelocale(loc);
    return s;
}

void LoadFormatSettingsFromLocale()
{
    FormatSettings() = FormatSettingsOfLocale("");
}
