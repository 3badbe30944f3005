#pragma once
// application/x-www-form-urlencoded parsing and serialisation by the URL Standard.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pellora::url {

using FormPairs = std::vector<std::pair<std::string, std::string>>;

FormPairs parse_form_urlencoded(std::string_view input);
std::string serialize_form_urlencoded(const FormPairs& pairs);

}  // namespace pellora::url
