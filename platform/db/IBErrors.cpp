#include "IBErrors.h"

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
