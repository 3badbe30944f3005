// Adds a certificate authority, given as a PEM file, to the current user's trusted roots, so that
// the programs a test then starts in its Wine prefix trust a server made for that run, as they
// would a public one. Exit status 0 once the authority is in the store.
//
//     trust_authority.exe <ca.pem>
#include <windows.h>
// After windows.h, which it builds on.
#include <wincrypt.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: trust_authority <ca.pem>\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string pem{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  DWORD size = 0;
  if (pem.empty() || !CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr,
                                           &size, nullptr, nullptr)) {
    std::fprintf(stderr, "trust_authority: no certificate in %s\n", argv[1]);
    return 1;
  }
  std::vector<BYTE> der(size);
  CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr,
                       nullptr);
  if (!CertAddEncodedCertificateToSystemStoreW(L"Root", der.data(), size)) {
    std::fprintf(stderr, "trust_authority: the user's Root store refused it (error %lu)\n",
                 GetLastError());
    return 1;
  }
  return 0;
}
