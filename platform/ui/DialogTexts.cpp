/*
 * Builds the title and the error texts as plain strings without showing anything, WithFullStop
 * closing the message before StartupErrorText widens it.
 */
#include "DialogTexts.h"

#include "CodePage.h"

#include <QString>

#include <cstdint>

std::u16string ApplicationTitle(const std::u16string& programFilePath)
{
    const auto slash = programFilePath.find_last_of(u'/');
    std::u16string name = slash == std::u16string::npos ? programFilePath : programFilePath.substr(slash + 1);
    // Without a "." the whole name stays; "/opt/MYTOOL.v2.bin" is cut to "MYTOOL" here and ends as
    // "Mytool".
    name = name.substr(0, name.find(u'.'));
    if (name.empty())
        return name;
    // A character outside the basic plane takes two units; it stays whole.
    const std::size_t first = QChar::isHighSurrogate(name[0]) && name.size() > 1 && QChar::isLowSurrogate(name[1]) ? 2 : 1;
    const QString rest = QString::fromStdU16String(name.substr(first)).toLower();
    return name.substr(0, first) + rest.toStdU16String();
}

std::string WithFullStop(const std::string& message)
{
    // Compared as unsigned bytes: where char is signed, the Cyrillic letters of code page 1251
    // would be negative and get no full stop.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > static_cast<unsigned char>('.'))
        return message + '.';
    return message;
}

std::u16string StartupErrorText(const std::string& className, const std::u16string& moduleName,
                                const void* address, const std::string& message)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::u16string hex(16, u'0');
    auto value = reinterpret_cast<std::uintptr_t>(address);
    // Fills from the right, lowest four bits first: 0x4A1F becomes "0000000000004A1F", and a null
    // address stays all zeros.
    for (auto it = hex.rbegin(); it != hex.rend() && value != 0; ++it, value >>= 4)
        *it = static_cast<char16_t>(kHex[value & 0xF]);
    return u"Exception " + AnsiToWide(className) + u" in module " + moduleName + u" at " + hex + u".\n"
        + AnsiToWide(WithFullStop(message));
}
