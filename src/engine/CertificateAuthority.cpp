/*
 * Builds a self-signed certificate authority in memory with OpenSSL and uses its key to sign
 * server certificates. Generate and IssueServerCertificate follow the same path: a new key, a
 * certificate from NewCertificate, the issuer name, the extensions, then the signature. The
 * authority keeps its OpenSSL objects for later signing and its PEM text for callers. OpenSSL
 * failures leave through Fail as exceptions, and smart pointers free what was built so far.
 */
#include "engine/CertificateAuthority.h"

#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <fstream>
#include <stdexcept>

namespace engine {
namespace {

struct PkeyDeleter {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Deleter {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;
using BioPtr = std::unique_ptr<BIO, BioDeleter>;

[[noreturn]] void Fail(const std::string& what) {
  char reason[256] = "unknown reason";
  // Takes the oldest queued OpenSSL error, then clears the rest so that a later failure does not
  // report a stale reason.
  if (unsigned long code = ERR_get_error()) ERR_error_string_n(code, reason, sizeof reason);
  ERR_clear_error();
  throw std::runtime_error("certificate authority: " + what + " failed: " + reason);
}

void Check(int status, const char* what) {
  // Fits only calls that return exactly 1 on success. X509_sign returns the signature length
  // instead, so its callers compare with 0.
  if (status != 1) Fail(what);
}

PkeyPtr NewKey() {
  PkeyPtr key(EVP_EC_gen("P-256"));
  if (!key) Fail("key generation");
  return key;
}

std::string ToPem(BIO* bio) {
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  // The memory belongs to the BIO and goes with it, so the text is copied out by length; it has no
  // terminator.
  return std::string(data, static_cast<std::size_t>(size));
}

std::string CertificatePem(X509* certificate) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  Check(PEM_write_bio_X509(bio.get(), certificate), "writing a certificate");
  return ToPem(bio.get());
}

std::string PrivateKeyPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // The null cipher and password arguments mean the key is written unencrypted.
  Check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "writing a key");
  return ToPem(bio.get());
}

void SetRandomSerial(X509* certificate) {
  unsigned char bytes[16];
  Check(RAND_bytes(bytes, sizeof bytes), "serial number");
  // Clearing the top bit leaves up to 127 random bits in the 16 bytes.
  bytes[0] &= 0x7F;  // positive
  BIGNUM* number = BN_bin2bn(bytes, sizeof bytes, nullptr);
  if (!number) Fail("serial number");
  // Writes into the serial number the certificate already owns, so there is nothing to set or free
  // afterwards. The BIGNUM is freed before the result is checked, so it does not leak when Fail
  // throws.
  ASN1_INTEGER* serial = BN_to_ASN1_INTEGER(number, X509_get_serialNumber(certificate));
  BN_free(number);
  if (!serial) Fail("serial number");
}

X509Ptr NewCertificate(EVP_PKEY* subjectKey, const std::string& commonName, int validDays) {
  X509Ptr certificate(X509_new());
  if (!certificate) Fail("certificate allocation");
  // X.509 versions count from zero: 2 means version 3, which extensions require.
  Check(X509_set_version(certificate.get(), 2), "certificate version");
  SetRandomSerial(certificate.get());
  // Starting an hour in the past lets clients whose clocks run slightly behind accept the
  // certificate at once.
  X509_gmtime_adj(X509_getm_notBefore(certificate.get()), -3600);
  // Counts from now, not from the start time: 30 days is 2,592,000 seconds ahead, so the whole
  // period spans 30 days and one hour.
  X509_gmtime_adj(X509_getm_notAfter(certificate.get()), static_cast<long>(validDays) * 24 * 3600);
  Check(X509_set_pubkey(certificate.get(), subjectKey), "public key");
  // This is the certificate's own name object, so adding an entry changes the certificate
  // directly.
  X509_NAME* name = X509_get_subject_name(certificate.get());
  Check(X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0),
        "subject name");
  return certificate;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX context;
  X509V3_set_ctx_nodb(&context);
  // The context lets values refer to the two certificates: "hash" is computed from the subject's
  // public key, and "keyid:always" copies the issuer's key identifier. The key and issuer must
  // therefore be in place first.
  X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
  X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
  if (!extension) Fail("extension " + value);
  int status = X509_add_ext(certificate, extension, -1);
  // X509_add_ext stores a copy, so this one is freed here, before Check can throw.
  X509_EXTENSION_free(extension);
  Check(status, "adding an extension");
}

}  // namespace

struct CertificateAuthority::Key {
  PkeyPtr key;
  X509Ptr certificate;
};

CertificateAuthority::CertificateAuthority(std::unique_ptr<Key> key, PemCredentials credentials)
    : key_(std::move(key)), credentials_(std::move(credentials)) {}
// The move operations and the destructor are defined here because unique_ptr needs the complete
// Key type to delete it. A moved-from authority has no key_ and must not issue certificates.
CertificateAuthority::CertificateAuthority(CertificateAuthority&&) noexcept = default;
CertificateAuthority& CertificateAuthority::operator=(CertificateAuthority&&) noexcept = default;
CertificateAuthority::~CertificateAuthority() = default;

CertificateAuthority CertificateAuthority::Generate(const std::string& commonName, int validDays) {
  auto key = std::make_unique<Key>();
  key->key = NewKey();
  key->certificate = NewCertificate(key->key.get(), commonName, validDays);
  X509* certificate = key->certificate.get();
  // Issuer and subject are the same name, which makes the certificate self-issued.
  Check(X509_set_issuer_name(certificate, X509_get_subject_name(certificate)), "issuer name");
  // A path length of 0 lets this authority sign server certificates but no further authorities
  // beneath it.
  AddExtension(certificate, certificate, NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  AddExtension(certificate, certificate, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Server certificates copy this identifier into their authority key identifier; without it
  // "keyid:always" would fail.
  AddExtension(certificate, certificate, NID_subject_key_identifier, "hash");
  // Signing comes last because the signature covers the names, dates and extensions; a later
  // change would invalidate it.
  if (X509_sign(certificate, key->key.get(), EVP_sha256()) == 0) Fail("signing the CA certificate");
  PemCredentials credentials{CertificatePem(certificate), PrivateKeyPem(key->key.get())};
  return CertificateAuthority(std::move(key), std::move(credentials));
}

PemCredentials CertificateAuthority::IssueServerCertificate(const std::vector<std::string>& dnsNames,
                                                            const std::vector<std::string>& ipAddresses,
                                                            int validDays) const {
  if (dnsNames.empty() && ipAddresses.empty()) throw std::invalid_argument("a server certificate needs a host name");
  PkeyPtr serverKey = NewKey();
  // The common name is the first DNS name, or the first address when there are none.
  std::string commonName = dnsNames.empty() ? ipAddresses.front() : dnsNames.front();
  X509Ptr certificate = NewCertificate(serverKey.get(), commonName, validDays);
  X509* issuer = key_->certificate.get();
  Check(X509_set_issuer_name(certificate.get(), X509_get_subject_name(issuer)), "issuer name");
  std::string altNames;
  for (const auto& name : dnsNames) altNames += (altNames.empty() ? "DNS:" : ",DNS:") + name;
  for (const auto& address : ipAddresses) altNames += (altNames.empty() ? "IP:" : ",IP:") + address;
  AddExtension(certificate.get(), issuer, NID_subject_alt_name, altNames);
  AddExtension(certificate.get(), issuer, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(certificate.get(), issuer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
  AddExtension(certificate.get(), issuer, NID_ext_key_usage, "serverAuth");
  AddExtension(certificate.get(), issuer, NID_authority_key_identifier, "keyid:always");
  // Signed with the authority's key, while the certificate carries the new server key. That key is
  // not kept here; the caller receives the only copy.
  if (X509_sign(certificate.get(), key_->key.get(), EVP_sha256()) == 0) Fail("signing the server certificate");
  return {CertificatePem(certificate.get()), PrivateKeyPem(serverKey.get())};
}

void CertificateAuthority::WritePem(const std::filesystem::path& path, const std::string& text, bool isPrivateKey) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path.string());
    if (isPrivateKey) {
      // The permissions are narrowed while the file is still empty, so the key text is written
      // only once they are in force.
      std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace);
    }
    out << text;
    // Flushing here turns a failed write into an exception; the stream's destructor would swallow
    // it.
    if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace engine
