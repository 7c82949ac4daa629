/*
 * Checks and builds calendar dates and formats the time stamp for log lines. EncodeDate relies on
 * IsValidDate and raises an exception instead of returning a bad date, while the stamp functions
 * format the given fields without checking them.
 */
#include "DateUtils.h"

#include "Exception.h"
#include "FormatSettings.h"

namespace {

bool IsLeapYear(unsigned year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

void AppendTwoDigits(std::string& out, int v)
{
    out.push_back(static_cast<char>('0' + (v / 10) % 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

} // namespace

bool IsValidDate(std::uint16_t year, std::uint16_t month, std::uint16_t day)
{
    static constexpr std::uint16_t kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month must be checked before it indexes kDays below.
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const unsigned last = kDays[month - 1] + (month == 2 && IsLeapYear(year) ? 1 : 0);
    return day <= last;
}

TDate EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day)
{
    if (!IsValidDate(year, month, day))
        throw EConvertError(kInvalidDateEncode);
    return TDate{year, month, day};
}

std::string LogTimeStamp(const std::tm& local)
{
    std::string out = "[";
    AppendTwoDigits(out, local.tm_mday);
    out.push_back('-');
    // tm_mon counts from 0 and tm_year from 1900, hence the two corrections.
    AppendTwoDigits(out, local.tm_mon + 1);
    out.push_back('-');
    const int year = local.tm_year + 1900;
    // The year goes out as two pairs: 2024 as 20 and 24.
    AppendTwoDigits(out, year / 100);
    AppendTwoDigits(out, year % 100);
    out.push_back(' ');
    AppendTwoDigits(out, local.tm_hour);
    out.push_back(FormatSettings().TimeSeparator);
    AppendTwoDigits(out, local.tm_min);
    out += "] ";
    return out;
}

std::string LogTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Fills the local structure instead of the static one that localtime shares between callers.
    localtime_r(&now, &local);
    return LogTimeStamp(local);
}
