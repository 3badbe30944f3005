#include "platform/bridge/path_ops.h"

#include <gtest/gtest.h>

namespace pellora::platform::bridge {
namespace {

TEST(PathOps, LexicalOperations) {
  struct Case {
    std::string in, normalize, dirname, basename, extname;
  };
  const Case cases[] = {
      {"", ".", ".", "", ""},
      {"/", "/", "/", "", ""},
      {"a/b/../c/./d", "a/c/d", "a/b/../c/.", "d", ""},
      {"/a//b/", "/a/b/", "/a", "b", ""},
      {"../../x.tar.gz", "../../x.tar.gz", "../..", "x.tar.gz", ".gz"},
      {"/../etc/passwd", "/etc/passwd", "/../etc", "passwd", ""},
      {".bashrc", ".bashrc", ".", ".bashrc", ""},
      {"dir/file.", "dir/file.", "dir", "file.", "."},
      {"..", "..", ".", "..", ""},
      {"./", "./", ".", ".", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("\"" + c.in + "\"");
    EXPECT_EQ(path_normalize(c.in), c.normalize);
    EXPECT_EQ(path_dirname(c.in), c.dirname);
    EXPECT_EQ(path_basename(c.in), c.basename);
    EXPECT_EQ(path_extname(c.in), c.extname);
  }
  EXPECT_EQ(path_basename("/x/report.pdf", ".pdf"), "report");
  EXPECT_EQ(path_basename("/x/.pdf", ".pdf"), ".pdf");
  EXPECT_TRUE(path_is_absolute("/x"));
  EXPECT_FALSE(path_is_absolute("x/y"));
  EXPECT_FALSE(path_is_absolute(""));
}

TEST(PathOps, JoinAndResolve) {
  EXPECT_EQ(path_join({}), ".");
  EXPECT_EQ(path_join({"", ""}), ".");
  EXPECT_EQ(path_join({"/a", "b", "../c"}), "/a/c");
  EXPECT_EQ(path_join({"a", "/b"}), "a/b");
  EXPECT_EQ(path_resolve("/home/u", {}), "/home/u");
  EXPECT_EQ(path_resolve("/home/u", {"x", "y/"}), "/home/u/x/y");
  EXPECT_EQ(path_resolve("/home/u", {"/etc", "..", "tmp"}), "/tmp");
  EXPECT_EQ(path_resolve("/home/u", {"/a", "/b", "c"}), "/b/c");
  EXPECT_EQ(path_resolve("/", {"../../.."}), "/");
}

}  // namespace
}  // namespace pellora::platform::bridge
