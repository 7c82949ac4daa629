#include "CodePage.h"
#include "Exception.h"
#include "FloatText.h"
#include "Variants.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

// The three reading rules with both stages on any text, and the float text read back.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const TNodeValue value = AnsiToWide(std::string(reinterpret_cast<const char*>(data), size));
    try {
        VarToInteger(value);
    } catch (const Exception&) {
    }
    try {
        VarToBoolean(value);
    } catch (const Exception&) {
    }
    try {
        const double d = VarToDouble(value);
        if (!std::isfinite(d))
            std::abort();
        // The 15-digit text of a value reads back within its precision.
        const std::optional<double> back = TextToFloat(FloatToStr(d, '.'), '.');
        if (!back || std::fabs(*back - d) > std::fabs(d) * 1e-14)
            std::abort();
        if (VarToDouble(DoubleToText(d)) != *back)
            std::abort();
    } catch (const Exception&) {
    }
    return 0;
}
