// The product parameters of a run: taken from the working configuration, parameters 6 to 10
// asked at every run start, every value checked before it can reach a file name or a header line.
#include "config/config_model.h"
#include "recording/recording.h"
#include "recording/recording_internal.h"
#include "runtime/ui/userint.h"
#include "ui/panelset.h"
#include "ui/textcheck.h"

#include <cstdio>

using recording_detail::CopyText;

std::array<RunParameter, PRODUCT_PARAMETER_COUNT> RunProductParameters;

namespace {
// Parameters 1 to 5 carry their value in the configuration, 6 to 10 their name.
constexpr int FIRST_PROMPTED = 6;

constexpr const char* FORBIDDEN_MESSAGE = "Don't use the signs / \\ : . * ? \" < > | for Parameter ";
// A line break or tab would split a header line or end up in a file name.
constexpr const char* CONTROL_MESSAGE = "Don't use control characters (line breaks, tabs) for Parameter ";
constexpr const char* CONTROL_NAME_MESSAGE =
    "Don't use control characters (line breaks, tabs) in the name of Parameter ";

void ShowParameterMessage(const char* start, int n) {
    char text[128];
    std::snprintf(text, sizeof text, "%s%d", start, n);
    MessagePopup("ATTENTION!", text);
}

// The message start for a value that must not be used, nullptr for a clean one.
const char* ValueProblem(const char* value) {
    if (HasForbiddenCharacter(value))
        return FORBIDDEN_MESSAGE;
    if (HasControlCharacter(value))
        return CONTROL_MESSAGE;
    return nullptr;
}
} // namespace

bool AskProductParameters() {
    const ProductParameterSettings& configured = WorkingConfiguration().productParameters;
    for (int n = 1; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        RunParameter& p = RunProductParameters[static_cast<std::size_t>(n - 1)];
        const ProductParameter& c = configured.parameters[static_cast<std::size_t>(n - 1)];
        p.enabled = c.enabled ? 1 : 0;
        CopyText(n < FIRST_PROMPTED ? p.value : p.name, sizeof p.value, c.text);
    }

    for (int n = 1; n < FIRST_PROMPTED; ++n) {
        RunParameter& p = RunProductParameters[static_cast<std::size_t>(n - 1)];
        if (!p.enabled) {
            p.value[0] = '\0';
            continue;
        }
        if (const char* problem = ValueProblem(p.value)) {
            ShowParameterMessage(problem, n);
            return false;
        }
    }

    // A name is the prompt and a header line; checked before anything is asked.
    for (int n = FIRST_PROMPTED; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        const RunParameter& p = RunProductParameters[static_cast<std::size_t>(n - 1)];
        if (p.enabled && HasControlCharacter(p.name)) {
            ShowParameterMessage(CONTROL_NAME_MESSAGE, n);
            return false;
        }
    }

    for (int n = FIRST_PROMPTED; n <= PRODUCT_PARAMETER_COUNT; ++n) {
        RunParameter& p = RunProductParameters[static_cast<std::size_t>(n - 1)];
        if (!p.enabled) {
            p.value[0] = '\0';
            continue;
        }
        for (;;) {
            char answer[NAME_LEN + 1] = {};
            // Cancelling is the user's way out: without it a person who has no clean answer at
            // hand could never leave the prompt.
            if (PromptPopup("Insert Product Parameter", p.name, answer, NAME_LEN) < 0) {
                MessagePopup("INFO!", "Recording aborted.");
                return false;
            }
            if (const char* problem = ValueProblem(answer)) {
                ShowParameterMessage(problem, n);
                continue;
            }
            CopyText(p.value, sizeof p.value, answer);
            break;
        }
    }
    return true;
}
