#include "platform/updater/pass_trust.h"

namespace pellora::platform::updater {

PassTrust::PassTrust() = default;
PassTrust::~PassTrust() = default;

}  // namespace pellora::platform::updater
