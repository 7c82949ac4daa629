/*
 * Splits and changes paths as plain text, with "/" as the only folder separator; only
 * ProgramFilePath asks the system.
 */
#include "FileUtils.h"

#include <filesystem>
#include <system_error>

std::string ChangeFileExt(const std::string& fileName, const std::string& ext)
{
    const auto slash = fileName.find_last_of('/');
    const auto dot = fileName.find_last_of('.');
    // The last dot counts only after the last slash: "/a.b/c" with ".log" gives "/a.b/c.log".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return fileName + ext;
    return fileName.substr(0, dot) + ext;
}

std::string ExtractFilePath(const std::string& fileName)
{
    const auto slash = fileName.find_last_of('/');
    return slash == std::string::npos ? std::string() : fileName.substr(0, slash + 1);
}

std::string ExtractFileName(const std::string& fileName)
{
    const auto slash = fileName.find_last_of('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

std::string ProgramFilePath()
{
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, the result is an empty string, not an exception.
    return ec ? std::string() : p.string();
}
