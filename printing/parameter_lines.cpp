// The parameter lines of the monitoring report: the same texts as the output file header's.
#include "config/configuration.h"
#include "printing/printing.h"
#include "recording/recording.h"

#include <cstdio>

namespace {
// Once a run has taken its product parameters the station holds that run's; before, the recording
// holds none (all disabled and empty) and the loaded configuration's stand in their place.
bool RunHasTakenParameters() {
    for (const RunParameter& p : RunProductParameters)
        if (p.enabled || p.name[0] || p.value[0])
            return true;
    return false;
}

// "Parameter n:" TAB value for 1 to 5, "Parameter n:" TAB name " = " value for 6 to 10.
void FormatLine(int n, const char* name, const char* value, char* line, int size) {
    if (n <= 5)
        std::snprintf(line, static_cast<std::size_t>(size), "Parameter %d:\t%s", n, value);
    else
        std::snprintf(line, static_cast<std::size_t>(size), "Parameter %d:\t%s = %s", n, name, value);
}
} // namespace

bool ProductParameterLine(int n, char* line, int size) {
    if (size > 0)
        line[0] = '\0';
    if (n < 1 || n > PRODUCT_PARAMETER_COUNT || size <= 0)
        return false;
    const std::size_t i = static_cast<std::size_t>(n - 1);
    if (RunHasTakenParameters()) {
        const RunParameter& p = RunProductParameters[i];
        if (!p.enabled)
            return false;
        FormatLine(n, p.name, ProductParameterValue(n), line, size);
        return true;
    }
    const ProductParameter& configured = ProductParameterTable[i];
    if (!configured.enabled)
        return false;
    // Parameters 6 to 10 get their values only when a run asks for them.
    if (n <= 5)
        FormatLine(n, "", configured.text, line, size);
    else
        FormatLine(n, configured.text, "", line, size);
    return true;
}
