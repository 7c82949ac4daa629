/*
 * Builds message texts around a name and tells from an exception whether the database connection
 * is gone.
 */
#include "IBErrors.h"

bool ConnectionLost(const Exception& e) noexcept
{
    // The cast gives null for failures outside the EIBError family, which makes the answer false.
    const auto* error = dynamic_cast<const EIBError*>(&e);
    return error && error->ConnectionLost();
}

std::string ParameterNotFound(const std::string& name)
{
    return "Parameter \"" + name + "\" not found";
}

std::string DpbConstantUnknown(const std::string& name)
{
    return "DPB Constant (" + name + ") is unknown";
}

std::string TpbConstantUnknown(const std::string& name)
{
    return "TPB Constant (" + name + ") is unknown";
}
