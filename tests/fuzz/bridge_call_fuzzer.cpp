// Fuzzes what a page sends for a bridge call: the command in the request's path and the body.
// Beyond crashes and sanitizer reports (deep nesting must be refused before the JSON parser
// recurses) it checks that an accepted body names exactly the expected command and carries an
// object or nothing as its arguments. The input is a path, a NUL byte and the body.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/bridge/call_message.h"

namespace bridge = pellora::platform::bridge;

namespace {

[[noreturn]] void report(const char* what, std::string_view input) {
  std::fprintf(stderr, "%s\n  input: %.*s\n", what, static_cast<int>(input.size()), input.data());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view path = input.substr(0, split);
  const std::string_view body =
      split == std::string_view::npos ? std::string_view() : input.substr(split + 1);

  auto command = bridge::command_from_path(path);
  if (command.ok() && command->empty()) report("an empty command was accepted", input);
  const std::string_view expected = command.ok() ? std::string_view(*command) : "plugin:app|version";

  auto message = bridge::read_call_message(body, expected);
  if (message.ok()) {
    if (message->command != expected) report("a body naming another command was accepted", input);
    if (!message->args.is_object() && !message->args.is_null()) {
      report("arguments that are not an object were accepted", input);
    }
    if (body.size() > bridge::MAX_CALL_BYTES) report("an oversized body was accepted", input);
  }
  return 0;
}
