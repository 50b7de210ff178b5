/*
 * Makes ActiveProfile return PspProfile(), the profile whose kind is DeviceKind::Psp.
 */
#include "settings/settings.h"

namespace settings {

const DeviceProfile& ActiveProfile() { return PspProfile(); }

}  // namespace settings
