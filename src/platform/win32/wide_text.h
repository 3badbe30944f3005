#pragma once
// The backend's own sources name the wide-text helpers unqualified, as their namespace's own.
#include "base/wide_text.h"

namespace pellora::platform::win32 {

using base::hresult_text;
using base::system_error_text;
using base::to_utf8;
using base::to_wide;

}  // namespace pellora::platform::win32
