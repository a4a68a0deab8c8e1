#pragma once

#include <filesystem>

namespace quillmere::devbackend {

// The server's TLS files in its state folder: a private CA and a certificate for 127.0.0.1,
// ::1 and localhost signed by it. Made on first run and reused after; the server certificate
// is renewed when it is invalid or near its end. Folder 0700, files 0600.
class TlsMaterial {
public:
    static constexpr int kCaDays = 3650;
    static constexpr int kServerDays = 365;
    static constexpr int kRenewBeforeDays = 30;

    // Throws std::runtime_error with a reason when the folder is unsafe or a file is broken.
    static TlsMaterial prepare(const std::filesystem::path& stateDir);

    const std::filesystem::path& caCertFile() const { return _caCert; }
    const std::filesystem::path& caKeyFile() const { return _caKey; }
    const std::filesystem::path& serverCertFile() const { return _serverCert; }
    const std::filesystem::path& serverKeyFile() const { return _serverKey; }

private:
    explicit TlsMaterial(const std::filesystem::path& dir);

    static void prepareFolder(const std::filesystem::path& dir);
    void ensureCa() const;
    void ensureServerCertificate() const;

    std::filesystem::path _caCert;
    std::filesystem::path _caKey;
    std::filesystem::path _serverCert;
    std::filesystem::path _serverKey;
};

}  // namespace quillmere::devbackend
