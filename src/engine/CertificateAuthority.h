#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine {

// A certificate and its private key, both as PEM text.
struct PemCredentials {
  std::string certificatePem;
  std::string privateKeyPem;
};

// A certificate authority made on the spot (OpenSSL, ECDSA P-256 keys) to
// serve HTTPS on loopback for development and tests: it issues server
// certificates for 127.0.0.1 and localhost that clients trusting its
// certificate accept.
class CertificateAuthority {
 public:
  static CertificateAuthority Generate(const std::string& commonName = "qz loopback CA", int validDays = 30);

  CertificateAuthority(CertificateAuthority&&) noexcept;
  CertificateAuthority& operator=(CertificateAuthority&&) noexcept;
  ~CertificateAuthority();

  const std::string& certificatePem() const { return credentials_.certificatePem; }
  const std::string& privateKeyPem() const { return credentials_.privateKeyPem; }

  // A server certificate signed by this authority, naming the given hosts
  // in its subjectAltName.
  PemCredentials IssueServerCertificate(const std::vector<std::string>& dnsNames = {"localhost"},
                                        const std::vector<std::string>& ipAddresses = {"127.0.0.1"},
                                        int validDays = 30) const;

  // Writes text to path; key files are made readable by the owner only.
  static void WritePem(const std::filesystem::path& path, const std::string& text, bool isPrivateKey);

 private:
  struct Key;
  CertificateAuthority(std::unique_ptr<Key> key, PemCredentials credentials);

  std::unique_ptr<Key> key_;
  PemCredentials credentials_;
};

}  // namespace engine
