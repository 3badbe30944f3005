#include "platform/bridge/path_ops.h"

namespace pellora::platform::bridge {
namespace {

// Collapses ".", ".." and repeated separators; ".." above the root of an absolute path is
// dropped, above the start of a relative one it is kept.
std::string collapse(std::string_view path, bool absolute) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i <= path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view seg = path.substr(i, j - i);
    if (seg.empty() || seg == ".") {
      // nothing
    } else if (seg == "..") {
      if (!out.empty() && out.back() != "..") {
        out.pop_back();
      } else if (!absolute) {
        out.push_back(seg);
      }
    } else {
      out.push_back(seg);
    }
    i = j + 1;
  }
  std::string joined;
  for (std::size_t k = 0; k < out.size(); ++k) {
    if (k) joined += '/';
    joined += out[k];
  }
  return joined;
}

std::string_view strip_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

}  // namespace

bool path_is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

std::string path_normalize(std::string_view path) {
  if (path.empty()) return ".";
  bool absolute = path_is_absolute(path);
  bool trailing = path.back() == '/';
  std::string body = collapse(path, absolute);
  if (body.empty() && !absolute) return trailing ? "./" : ".";
  if (!body.empty() && trailing) body += '/';
  if (!absolute) return body;
  // Built by appending: GCC 12 at -O2 misreports `"/" + body` as an overlapping copy.
  std::string rooted;
  rooted.reserve(body.size() + 1);
  rooted.push_back('/');
  rooted.append(body);
  return rooted;
}

std::string path_join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& p : parts) {
    if (p.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += p;
  }
  if (joined.empty()) return ".";
  return path_normalize(joined);
}

std::string path_resolve(std::string_view cwd, const std::vector<std::string>& parts) {
  std::string resolved;
  bool absolute = false;
  for (auto it = parts.rbegin(); it != parts.rend() && !absolute; ++it) {
    if (it->empty()) continue;
    resolved = resolved.empty() ? *it : *it + "/" + resolved;
    absolute = path_is_absolute(*it);
  }
  if (!absolute) {
    resolved = resolved.empty() ? std::string(cwd) : std::string(cwd) + "/" + resolved;
    absolute = path_is_absolute(cwd);
  }
  std::string body = collapse(resolved, absolute);
  if (absolute) return "/" + body;
  return body.empty() ? "." : body;
}

std::string path_dirname(std::string_view path) {
  if (path.empty()) return ".";
  bool root = path.front() == '/';
  std::string_view trimmed = strip_trailing_slashes(path);
  auto slash = trimmed.rfind('/');
  if (slash == std::string_view::npos) return root ? "/" : ".";
  std::string_view dir = trimmed.substr(0, slash);
  dir = strip_trailing_slashes(dir);
  if (dir.empty() || dir == "/") return root ? "/" : ".";
  return std::string(dir);
}

std::string path_basename(std::string_view path, std::string_view ext) {
  std::string_view trimmed = strip_trailing_slashes(path);
  if (trimmed == "/") return "";
  auto slash = trimmed.rfind('/');
  std::string_view base = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
  if (!ext.empty() && base.size() > ext.size() && base.ends_with(ext)) {
    base.remove_suffix(ext.size());
  }
  return std::string(base);
}

std::string path_extname(std::string_view path) {
  std::string base = path_basename(path);
  auto dot = base.rfind('.');
  if (dot == std::string::npos || dot == 0 || base == "..") return "";
  return base.substr(dot);
}

}  // namespace pellora::platform::bridge
