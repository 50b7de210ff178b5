// Powering the computer off after a batch, when the user asked for it.
#pragma once

#include <string>

namespace engine {

struct PowerOffAnswer {
    bool accepted = false;
    std::string reason;  // why it was refused, as the system put it
};

class PowerService {
public:
    virtual ~PowerService() = default;
    // Asks the system to power off; returns at once with its answer.
    virtual PowerOffAnswer PowerOff() = 0;
};

// The status line text when the power-off was refused.
std::string PowerOffRefusedText(const std::string& reason);

// Asks `service` to power off; when refused, `status` gets the text that
// says so. Returns whether the request was accepted.
template <typename StatusFn>
bool RequestPowerOff(PowerService& service, StatusFn&& status) {
    const PowerOffAnswer answer = service.PowerOff();
    if (!answer.accepted) status(PowerOffRefusedText(answer.reason));
    return answer.accepted;
}

}  // namespace engine
