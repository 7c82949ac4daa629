#pragma once

#include <cstdint>
#include <ctime>
#include <string>

// A calendar date; as a date-time value it stands for 00:00:00 of that day.
struct TDate {
    std::uint16_t Year = 0;
    std::uint16_t Month = 0;
    std::uint16_t Day = 0;
    friend bool operator==(const TDate&, const TDate&) = default;
};

inline constexpr const char* kInvalidDateEncode = "Invalid argument to date encode";

// Gregorian: year 1..9999, month 1..12, day 1..length of that month (leap years by the
// 4/100/400 rule).
bool IsValidDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);

// Raises EConvertError "Invalid argument to date encode" for an invalid date.
TDate EncodeDate(std::uint16_t year, std::uint16_t month, std::uint16_t day);

// "[dd-mm-yyyy hh:nn] " of the given local time, with the process's time separator.
std::string LogTimeStamp(const std::tm& local);
// The same for now.
std::string LogTimeStamp();
