// The outputs the programs start, in order. A new output adds its line here.
#include "Outputs.h"

namespace hidvarnok {

const std::vector<OutputEntry>& OutputList()
{
    static const std::vector<OutputEntry> list = {
    };
    return list;
}

}  // namespace hidvarnok
