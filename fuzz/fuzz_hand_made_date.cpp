/*
 * Feeds any bytes to HandMadeDate and aborts when an accepted text yields a date that IsValidDate
 * rejects; EConvertError is the one expected refusal.
 */
#include "CardValueConversions.h"
#include "DateUtils.h"
#include "Exception.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        const TDate d = HandMadeDate(text);
        // Whatever passes must be a real date.
        if (!IsValidDate(d.Year, d.Month, d.Day))
            std::abort();
    } catch (const EConvertError&) {
    }
    return 0;
}
