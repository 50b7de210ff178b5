/*
 * Builds the status text for a refused power-off from the system's reason.
 */
#include "app/power_service.h"

namespace engine {

std::string PowerOffRefusedText(const std::string& reason) {
    std::string text = "The computer could not be shut down";
    if (!reason.empty()) text += ": " + reason;
    // A reason that already ends in a period gets no second one.
    if (text.back() != '.') text += '.';
    return text;
}

}  // namespace engine
