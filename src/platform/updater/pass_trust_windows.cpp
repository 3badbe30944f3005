#include "platform/updater/pass_trust.h"

namespace pellora::platform::updater {

PassTrust::PassTrust() = default;
PassTrust::~PassTrust() = default;

void return_freed_memory() {}

}  // namespace pellora::platform::updater
