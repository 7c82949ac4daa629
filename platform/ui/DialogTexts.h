#pragma once

#include <string>

// The application's title, which captions the boxes that carry it: the program file's name
// without its folder, cut at its first ".", every character after the first in lower case
// (the first stays as it is). A name that starts with "." gives an empty title.
std::u16string ApplicationTitle(const std::u16string& programFilePath);

// The message with a full stop added when its last character sorts after "." (byte value in
// code page 1251, so every letter and digit does, a space, "!" or "." does not). An empty
// message stays empty.
std::string WithFullStop(const std::string& message);

// The text of the start-up error box: "Exception %s in module %s at %p." with the exception's
// class name, the program file's name and the address (sixteen upper-case hex digits), a line
// break, then the exception's message (code page 1251) with its full stop.
std::u16string StartupErrorText(const std::string& className, const std::u16string& moduleName,
                                const void* address, const std::string& message);
