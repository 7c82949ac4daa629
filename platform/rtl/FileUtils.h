#pragma once

#include <string>

// Replaces the extension of the file name (the part from its last "." on) with ext; a name
// without a dot gets ext appended. A dot in a folder name is no extension.
std::string ChangeFileExt(const std::string& fileName, const std::string& ext);

// The folder part of a path, up to and including the last "/"; empty when there is none.
std::string ExtractFilePath(const std::string& fileName);

// The file name without its folder.
std::string ExtractFileName(const std::string& fileName);

// The running program file's full path, symbolic links resolved (/proc/self/exe).
std::string ProgramFilePath();
