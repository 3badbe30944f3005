#include "platform/opener/page_script.h"

#include "platform/bridge/bridge.h"
#include "platform/opener/link_opener_script.h"

namespace pellora::platform::opener {

std::string page_script() {
  return std::string(LINK_OPENER_JS) + "(" + std::string(bridge::INVOKE_EXPRESSION) +
         " || function () { return Promise.reject(\"not allowed\"); });";
}

}  // namespace pellora::platform::opener
