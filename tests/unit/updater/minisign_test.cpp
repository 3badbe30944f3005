// Signatures made by the real `minisign` command with keys generated for this run.
#include "platform/updater/minisign.h"

#include <gtest/gtest.h>

#include "support/feed_fixture.h"

namespace pellora::platform::updater {
namespace {

using pellora::testing::read_file;
using pellora::testing::SigningKey;
using pellora::testing::TempDir;
using pellora::testing::to_base64;
using pellora::testing::write_file;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

class Minisign : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new TempDir;
    key_ = new SigningKey(SigningKey::generate(dir_->path(), "release"));
    other_ = new SigningKey(SigningKey::generate(dir_->path(), "other"));
    data_ = new std::string("#!/bin/sh\necho installer\n" + std::string(100000, 'x'));
    write_file(dir_->file("installer"), *data_);
  }
  static void TearDownTestSuite() {
    delete data_;
    delete other_;
    delete key_;
    delete dir_;
  }
  static TempDir* dir_;
  static SigningKey *key_, *other_;
  static std::string* data_;
};
TempDir* Minisign::dir_;
SigningKey* Minisign::key_;
SigningKey* Minisign::other_;
std::string* Minisign::data_;

TEST_F(Minisign, AcceptsPrehashedAndLegacySignatures) {
  for (bool legacy : {false, true}) {
    auto sig = key_->sign(dir_->file("installer"), "timestamp:1 file:installer", legacy);
    auto parsed = parse_signature_base64(sig);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(parsed->prehashed, !legacy);
    EXPECT_EQ(parsed->trusted_comment, "timestamp:1 file:installer");
    auto st = verify_minisign(key_->pubkey_setting, sig, bytes_of(*data_));
    EXPECT_TRUE(st.ok()) << (legacy ? "legacy: " : "prehashed: ") << st.error();
  }
}

TEST_F(Minisign, KeyIdReadsAsMinisignPrintsIt) {
  auto key = parse_public_key_setting(key_->pubkey_setting);
  ASSERT_TRUE(key.ok()) << key.error();
  std::string file = read_file(key_->public_file);
  EXPECT_NE(file.find("minisign public key " + key_id_text(key->key_id)), std::string::npos)
      << file;
}

TEST_F(Minisign, RefusesTamperedDataForBothAlgorithms) {
  std::string tampered = *data_;
  tampered[tampered.size() / 2] ^= 1;
  for (bool legacy : {false, true}) {
    auto sig = key_->sign(dir_->file("installer"), "c", legacy);
    auto st = verify_minisign(key_->pubkey_setting, sig, bytes_of(tampered));
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error(), "the signature does not match the downloaded data");
  }
}

TEST_F(Minisign, RefusesASignatureOfAnotherKey) {
  auto sig = other_->sign(dir_->file("installer"));
  auto st = verify_minisign(key_->pubkey_setting, sig, bytes_of(*data_));
  ASSERT_FALSE(st.ok());
  auto mine = parse_public_key_setting(key_->pubkey_setting);
  auto theirs = parse_public_key_setting(other_->pubkey_setting);
  EXPECT_EQ(st.error(), "the signature was made with key id " + key_id_text(theirs->key_id) +
                            ", but the public key has key id " + key_id_text(mine->key_id));
}

// A signature file whose trusted comment was edited after signing: the data signature still
// holds, the global signature does not.
TEST_F(Minisign, RefusesAnAlteredTrustedComment) {
  key_->sign(dir_->file("installer"), "version 2.0.0");
  std::string file = read_file(dir_->file("installer.minisig"));
  auto pos = file.find("version 2.0.0");
  ASSERT_NE(pos, std::string::npos);
  file.replace(pos, 13, "version 9.9.9");
  auto st = verify_minisign(key_->pubkey_setting, to_base64(file), bytes_of(*data_));
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error(), "the signature's trusted comment does not match its global signature");
}

TEST_F(Minisign, MalformedTextsFailWithAClearMessage) {
  key_->sign(dir_->file("installer"));
  auto good_sig = read_file(dir_->file("installer.minisig"));
  auto good_pub = read_file(key_->public_file);
  struct Case {
    const char* what;
    std::string pubkey, signature, message_part;
  };
  std::string sig_lines = good_sig.substr(0, good_sig.find('\n', good_sig.find('\n') + 1) + 1);
  const Case cases[] = {
      {"pubkey not base64", "%%%", to_base64(good_sig), "invalid updater public key"},
      {"pubkey file of one line", to_base64(good_pub.substr(0, good_pub.find('\n'))),
       to_base64(good_sig), "expected an untrusted comment line and a key line"},
      {"pubkey key line cut", to_base64(good_pub.substr(0, good_pub.size() - 10) + "\n"),
       to_base64(good_sig), "invalid minisign public key"},
      {"signature not base64", key_->pubkey_setting, "not base64!", "invalid minisign signature"},
      {"signature without trusted comment", key_->pubkey_setting, to_base64(sig_lines),
       "expected four lines"},
      {"signature algorithm", key_->pubkey_setting,
       to_base64("untrusted comment: x\n" + to_base64("XX" + std::string(72, 'a')) +
                 "\ntrusted comment: x\n" + to_base64(std::string(64, 'a')) + "\n"),
       "unsupported signature algorithm"},
  };
  for (const auto& c : cases) {
    auto st = verify_minisign(c.pubkey, c.signature, bytes_of(*data_));
    ASSERT_FALSE(st.ok()) << c.what;
    EXPECT_NE(st.error().find(c.message_part), std::string::npos) << c.what << ": " << st.error();
  }
}

}  // namespace
}  // namespace pellora::platform::updater
