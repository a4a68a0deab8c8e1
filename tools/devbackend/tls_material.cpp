/*
 * Sets up a private CA and a localhost server certificate in a state folder, reusing what is there
 * when it still fits. prepare() checks the folder, then the CA, then the server certificate, and
 * each step relies on the one before. New certificates take one path: newCertificate() fills the
 * basic fields, the caller sets the issuer and extensions, sign() closes it, and SecretFile stores
 * the PEM text. Problems surface as std::runtime_error through fail(), except that an unusable
 * server certificate is simply replaced.
 */
#include "tls_material.h"

#include "crypto_text.h"
#include "secret_file.h"

#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>

namespace quillmere::devbackend {

namespace fs = std::filesystem;

namespace {

struct OpenSslFree {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
    void operator()(X509* p) const { X509_free(p); }
    void operator()(BIO* p) const { BIO_free(p); }
    void operator()(BIGNUM* p) const { BN_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using X509Ptr = std::unique_ptr<X509, OpenSslFree>;
using BioPtr = std::unique_ptr<BIO, OpenSslFree>;
using BnPtr = std::unique_ptr<BIGNUM, OpenSslFree>;

constexpr long kSecondsPerDay = 86400;
// Start dates are set this far back, so a client whose clock runs up to an hour behind still
// accepts a new certificate.
constexpr long kClockSkewSeconds = 3600;

// The CA may only vouch for loopback names, so trusting it cannot expose other hosts.
constexpr const char* kCaNameConstraints =
    "critical,permitted;DNS:localhost,permitted;IP:127.0.0.0/255.0.0.0,"
    "permitted;IP:::1/ffff:ffff:ffff:ffff:ffff:ffff:ffff:ffff";
constexpr const char* kServerAltNames = "DNS:localhost,IP:127.0.0.1,IP:::1";

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what);
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        fail("cannot read " + file.string());
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Makes sure a key or certificate file is a plain file of this user with no access for others,
// before it is read. lstat looks at the path itself, so a symbolic link fails the regular-file
// test instead of being followed.
void tightenFile(const fs::path& file) {
    struct stat info {};
    if (::lstat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        fail(file.string() + " is not a regular file");
    }
    if (info.st_uid != ::geteuid()) {
        fail(file.string() + " is not owned by this user");
    }
    // Any group or other bit triggers the change: 0644 becomes 0600, while 0600 and 0400 stay as
    // they are.
    if ((info.st_mode & 0077) != 0 && ::chmod(file.c_str(), 0600) != 0) {
        fail("cannot restrict " + file.string());
    }
}

std::string bioText(BIO* bio) {
    char* data = nullptr;
    // The data pointer belongs to the BIO, so the text is copied out before the caller's BioPtr
    // frees it.
    const long length = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<std::size_t>(length));
}

std::string keyPem(EVP_PKEY* key) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio ||
        PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
        fail("cannot encode a private key");
    }
    return bioText(bio.get());
}

std::string certPem(X509* cert) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_X509(bio.get(), cert) != 1) {
        fail("cannot encode a certificate");
    }
    return bioText(bio.get());
}

PkeyPtr loadKey(const fs::path& file) {
    tightenFile(file);
    const std::string pem = readFile(file);
    // The memory BIO reads straight from pem without a copy, so pem has to outlive it.
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    PkeyPtr key(PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr));
    if (!key) {
        fail(file.string() + " holds no readable private key");
    }
    return key;
}

X509Ptr loadCert(const fs::path& file) {
    tightenFile(file);
    const std::string pem = readFile(file);
    BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    X509Ptr cert(PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
    if (!cert) {
        fail(file.string() + " holds no readable certificate");
    }
    return cert;
}

PkeyPtr newKey() {
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!key) {
        fail("EC key generation failed");
    }
    return key;
}

// Adds one extension from its OpenSSL configuration text. The context names issuer and subject
// because some values are computed from them: a "hash" key identifier from the subject's public
// key, "keyid" from the issuer's certificate. The subject's public key must therefore be set
// first.
void addExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    if (!ext) {
        fail(std::string("cannot make certificate extension ") + OBJ_nid2sn(nid));
    }
    const int added = X509_add_ext(cert, ext, -1);
    // X509_add_ext stores a copy, so this one is freed whether or not adding worked.
    X509_EXTENSION_free(ext);
    if (added != 1) {
        fail("cannot add a certificate extension");
    }
}

void setName(X509_NAME* name, const char* commonName) {
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("Quillmere development"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
}

// Gives an unsigned certificate with serial, dates, public key and subject. The caller still has
// to set the issuer and extensions before sign(), since the signature covers them all.
X509Ptr newCertificate(EVP_PKEY* key, const char* commonName, int days) {
    X509Ptr cert(X509_new());
    BnPtr serial(BN_new());
    // At most 127 random bits keep the serial positive and within 16 bytes, with no extra sign
    // byte.
    if (!cert || !serial || BN_rand(serial.get(), 127, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY) != 1 ||
        !BN_to_ASN1_INTEGER(serial.get(), X509_get_serialNumber(cert.get()))) {
        fail("cannot start a certificate");
    }
    // The version field counts from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -kClockSkewSeconds);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), days * kSecondsPerDay);
    X509_set_pubkey(cert.get(), key);
    setName(X509_get_subject_name(cert.get()), commonName);
    return cert;
}

// Wine's certificate check takes an ECDSA signature's r and s at their encoded length, so one
// whose r or s encodes shorter (or longer, with a sign byte) than the curve's 32 bytes is refused
// as "The signature of the certificate is invalid". Clients under Wine test against this backend.
bool signatureEveryClientReads(const X509* cert) {
    const ASN1_BIT_STRING* signature = nullptr;
    X509_get0_signature(&signature, nullptr, cert);
    // d2i_ECDSA_SIG moves the pointer it is given, so it gets this copy; the bytes stay owned by
    // the certificate.
    const unsigned char* der = signature->data;
    ECDSA_SIG* ecdsa = d2i_ECDSA_SIG(nullptr, &der, signature->length);
    // A signature that does not decode as an r and s pair is not subject to the length rule.
    if (ecdsa == nullptr) {
        return true;
    }
    const BIGNUM* r = nullptr;
    const BIGNUM* s = nullptr;
    ECDSA_SIG_get0(ecdsa, &r, &s);
    // Exactly 32 bytes with the top bit clear. A first byte of 0x7f passes; 0x80 would need a sign
    // byte and encode as 33 bytes, and 0x00 would be dropped, leaving 31 or fewer.
    const auto plain = [](const BIGNUM* n) {
        return BN_num_bytes(n) == 32 && !BN_is_bit_set(n, 255);
    };
    const bool readable = plain(r) && plain(s);
    ECDSA_SIG_free(ecdsa);
    return readable;
}

// Each signing draws a new nonce: about one in four has the plain shape.
void sign(X509* cert, EVP_PKEY* issuerKey) {
    // Signing again replaces the earlier signature. With one in four fitting, a hundred misses in
    // a row have a chance of about 3 in 10^13, so reaching the end points to another problem.
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (X509_sign(cert, issuerKey, EVP_sha256()) <= 0) {
            fail("cannot sign a certificate");
        }
        if (signatureEveryClientReads(cert)) {
            return;
        }
    }
    fail("cannot sign a certificate with a signature every client reads");
}

// True when the certificate ends later than the given number of days from now; with 30, one that
// has 29 days left gives false. X509_cmp_time returns 0 for a date it cannot read, which also
// counts as false.
bool validUntilAtLeast(X509* cert, int days) {
    time_t horizon = std::time(nullptr) + static_cast<time_t>(days) * kSecondsPerDay;
    return X509_cmp_time(X509_get0_notAfter(cert), &horizon) > 0;
}

// Decides whether the stored pair can be kept: the key must match, this CA must have signed the
// certificate, the names must fit and enough lifetime must remain. After a CA change the signature
// test fails, which leads to a new server certificate.
bool serverCertificateUsable(const fs::path& certFile, const fs::path& keyFile, X509* ca) {
    std::error_code ec;
    if (!fs::exists(certFile, ec) || !fs::exists(keyFile, ec)) {
        return false;
    }
    try {
        X509Ptr cert = loadCert(certFile);
        PkeyPtr key = loadKey(keyFile);
        EVP_PKEY* caKey = X509_get0_pubkey(ca);
        return X509_check_private_key(cert.get(), key.get()) == 1 &&
               X509_verify(cert.get(), caKey) == 1 &&
               X509_check_host(cert.get(), "localhost", 0, 0, nullptr) == 1 &&
               X509_check_ip_asc(cert.get(), "127.0.0.1", 0) == 1 &&
               validUntilAtLeast(cert.get(), TlsMaterial::kRenewBeforeDays);
    } catch (const std::runtime_error&) {
        return false;
    }
}

}  // namespace

TlsMaterial::TlsMaterial(const fs::path& dir)
    : _caCert(dir / "ca.pem")
    , _caKey(dir / "ca-key.pem")
    , _serverCert(dir / "server.pem")
    , _serverKey(dir / "server-key.pem") {}

TlsMaterial TlsMaterial::prepare(const fs::path& stateDir) {
    prepareFolder(stateDir);
    // canonical() needs an existing path, and resolving a link earlier would hide it from the
    // lstat check in prepareFolder().
    TlsMaterial material(fs::canonical(stateDir));
    material.ensureCa();
    material.ensureServerCertificate();
    return material;
}

void TlsMaterial::prepareFolder(const fs::path& dir) {
    // An existing folder is no error; it goes through the same checks below as a new one.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        fail("cannot create state folder " + dir.string() + ": " + std::strerror(errno));
    }
    struct stat info {};
    if (::lstat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
        fail("state folder " + dir.string() + " is not a folder (links are refused)");
    }
    if (info.st_uid != ::geteuid()) {
        fail("state folder " + dir.string() + " is not owned by this user");
    }
    // Write access for others is refused, not repaired, because they could already have changed
    // the contents: 0755 is tightened to 0700 below, but 0775 stops here.
    if ((info.st_mode & 0022) != 0) {
        fail("state folder " + dir.string() + " is writable by others");
    }
    if ((info.st_mode & 0077) != 0 && ::chmod(dir.c_str(), 0700) != 0) {
        fail("cannot restrict state folder " + dir.string());
    }
}

// Keeps a complete, matching CA pair, refuses half a pair or a mismatch, and makes a new pair only
// when both files are absent. Replacing a CA silently would break clients that already trust the
// old one.
void TlsMaterial::ensureCa() const {
    std::error_code ec;
    const bool haveCert = fs::exists(_caCert, ec);
    const bool haveKey = fs::exists(_caKey, ec);
    if (haveCert && haveKey) {
        X509Ptr cert = loadCert(_caCert);
        PkeyPtr key = loadKey(_caKey);
        if (X509_check_private_key(cert.get(), key.get()) != 1) {
            fail(_caKey.string() + " does not belong to " + _caCert.string());
        }
        return;
    }
    if (haveCert != haveKey) {
        fail(
            "state folder holds only one of ca.pem and ca-key.pem; remove the other to start "
            "over");
    }
    PkeyPtr key = newKey();
    X509Ptr cert = newCertificate(key.get(), "Quillmere Development CA", kCaDays);
    // Issuer and subject are the same name, as a self-signed root requires.
    X509_set_issuer_name(cert.get(), X509_get_subject_name(cert.get()));
    addExtension(cert.get(), cert.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
    addExtension(cert.get(), cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    // The server certificate's authority key identifier is taken from this one, and "keyid:always"
    // fails without it.
    addExtension(cert.get(), cert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), cert.get(), NID_name_constraints, kCaNameConstraints);
    sign(cert.get(), key.get());
    SecretFile::write(_caKey, keyPem(key.get()));
    SecretFile::write(_caCert, certPem(cert.get()));
}

void TlsMaterial::ensureServerCertificate() const {
    X509Ptr ca = loadCert(_caCert);
    if (serverCertificateUsable(_serverCert, _serverKey, ca.get())) {
        return;
    }
    PkeyPtr caKey = loadKey(_caKey);
    PkeyPtr key = newKey();
    X509Ptr cert = newCertificate(key.get(), "localhost", kServerDays);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(ca.get()));
    addExtension(cert.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), ca.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), ca.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
    addExtension(cert.get(), ca.get(), NID_subject_alt_name, kServerAltNames);
    sign(cert.get(), caKey.get());
    // If the process stops between the two writes, the new key no longer matches the old
    // certificate, and the next start makes a fresh pair.
    SecretFile::write(_serverKey, keyPem(key.get()));
    SecretFile::write(_serverCert, certPem(cert.get()));
}

}  // namespace quillmere::devbackend
