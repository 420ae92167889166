// The outputs the programs start, in order. A new output adds its line here.
#include "Outputs.h"

#include "AlertOutput.h"

namespace hidvarnok {

const std::vector<OutputEntry>& OutputList()
{
    static const std::vector<OutputEntry> list = {
        {"alerts", &StartAlertOutput},
    };
    return list;
}

}  // namespace hidvarnok
