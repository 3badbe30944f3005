#pragma once
// What a page sends for one bridge call, read defensively: the body comes from web content, so its
// size and nesting are bounded before anything is built from it, and the command it names must be
// the one the request's address named (which is what admission judged before the body was read).
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/result.h"

namespace pellora::platform::bridge {

inline constexpr std::size_t MAX_CALL_BYTES = 16u << 20;
inline constexpr std::size_t MAX_CALL_DEPTH = 128;

struct CallMessage {
  std::string command;
  nlohmann::json args;  // an object, or null when the page sent none
};

// The command identifier carried in a bridge address's path ("/plugin%3Aapp%7Cversion"), decoded;
// fails for an empty or undecodable one.
Result<std::string> command_from_path(std::string_view path);

// Fails with a text fit for the page when the body is larger than MAX_CALL_BYTES, nests arrays
// and objects deeper than MAX_CALL_DEPTH, is not the JSON object {"cmd": <string>, "args": ...},
// or names another command than `expected`.
Result<CallMessage> read_call_message(std::string_view body, std::string_view expected);

}  // namespace pellora::platform::bridge
