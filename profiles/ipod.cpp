/*
 * Makes ActiveProfile return IpodProfile(), the profile whose kind is DeviceKind::Ipod.
 */
#include "settings/settings.h"

namespace settings {

const DeviceProfile& ActiveProfile() { return IpodProfile(); }

}  // namespace settings
