// See ThermometerNames.h.
#include "ThermometerNames.h"

#include <algorithm>

namespace hidvarnok {

// A missing entry and an empty value both end in the location itself, so the result is empty only
// when the location is.
std::string ThermometerName(const CIniFile& ini, const std::string& location)
{
    const std::string name = ini.GetString(kThermometersSection, location, "");
    return name.empty() ? location : name;
}

std::string ThermometerFolder(const std::string& name)
{
    std::string folder = name;
    // Slashes go before the dot test: "/dev/hidraw0" becomes "_dev_hidraw0", ".." becomes "_.."
    // and an empty name "_".
    std::replace(folder.begin(), folder.end(), '/', '_');
    // "." and ".." name no folder of their own.
    if (folder.empty() || folder.find_first_not_of('.') == std::string::npos)
        folder.insert(0, "_");
    return folder;
}

}  // namespace hidvarnok
