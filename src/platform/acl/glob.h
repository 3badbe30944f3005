#pragma once
// Window and web-view labels are matched against glob patterns: "*" stands for any run of
// characters (also none), "?" for exactly one, "[abc]", "[a-z]" and "[!abc]" for one character of
// (or outside) a set. A pattern without these characters matches only the identical label, byte
// for byte.
#include <string_view>

namespace pellora::platform::acl {

bool glob_matches(std::string_view pattern, std::string_view text);

}  // namespace pellora::platform::acl
