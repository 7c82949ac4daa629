/*
 * Stores the class name beside the standard message and builds the numbered texts for list index
 * and system errors.
 */
#include "Exception.h"

#include <cstring>

Exception::Exception(const char* className, const std::string& message)
    : std::runtime_error(message), m_className(className)
{
}

std::string ListIndexOutOfBounds(int index)
{
    return "List index out of bounds (" + std::to_string(index) + ")";
}

std::string SystemErrorMessage(int errorCode)
{
    return "System Error.  Code: " + std::to_string(errorCode) + ".\r\n" + std::strerror(errorCode);
}
