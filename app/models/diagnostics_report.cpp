/*
 * Joins a report's sections into one text, then passes that whole text through redact, so titles
 * are covered as well as bodies. Redaction runs in two stages on the same string: exact values
 * from the caller first, then fixed patterns that catch secrets the caller did not list.
 */
#include "app/models/diagnostics_report.h"

#include <algorithm>
#include <array>
#include <regex>

namespace {

using std::regex_constants::ECMAScript;
using std::regex_constants::icase;

// Shorter than this, a "known secret" would hide ordinary words.
constexpr std::size_t kShortestKnownSecret = 8;

struct Rule {
    std::regex pattern;
    const char* replacement;
};

const std::array<Rule, 5>& rules() {
    // Compiled once, on the first call. The array order is the order of application, and "$1"
    // keeps the name and separator, so password=abc becomes password=<hidden>.
    static const std::array<Rule, 5> all = {{
        // PEM private keys, whole blocks.
        {std::regex(
             R"re(-----BEGIN [A-Z ]*PRIVATE KEY-----[\s\S]*?-----END [A-Z ]*PRIVATE KEY-----)re",
             ECMAScript),
         "<hidden>"},
        {std::regex(R"re(\bbearer\s+[A-Za-z0-9._~+/=-]+)re", ECMAScript | icase),
         "Bearer <hidden>"},
        // name = value, name: value, "name": "value", for every name a secret goes by.
        {std::regex(
             R"re(((?:password|passwd|passphrase|secret|(?:access|refresh|id|auth|session)?[_-]?token|private[ _-]?key|pre[ _-]?shared[ _-]?key|psk)"?\s*[:=]\s*)("[^"]*"|'[^']*'|[^\s"']+))re",
             ECMAScript | icase),
         "$1<hidden>"},
        // WireGuard keys (32 bytes in base64), whatever names them.
        {std::regex(R"re([A-Za-z0-9+/]{42}[AEIMQUYcgkosw048]=)re", ECMAScript), "<hidden>"},
        // Signed tokens (JWT).
        {std::regex(R"re(eyJ[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]{4,}\.[A-Za-z0-9_-]*)re", ECMAScript),
         "<hidden>"},
    }};
    return all;
}

void replaceAll(std::string& text, const std::string& secret) {
    // The search resumes after the inserted mask. A known secret equal to the mask has 8
    // characters, enough to be kept, and would otherwise be found again without end.
    for (std::size_t at = text.find(secret); at != std::string::npos;
         at = text.find(secret, at + DiagnosticsReport::kMask.size())) {
        text.replace(at, secret.size(), DiagnosticsReport::kMask);
    }
}

}  // namespace

std::string DiagnosticsReport::redact(std::string text,
                                      const std::vector<std::string>& knownSecrets) {
    // The longest first, so a secret that holds another is hidden whole.
    std::vector<std::string> secrets;
    for (const std::string& secret : knownSecrets) {
        if (secret.size() >= kShortestKnownSecret) {
            secrets.push_back(secret);
        }
    }
    // With abcdefgh and abcdefghijkl both known, the shorter one going first would leave ijkl
    // readable.
    std::sort(secrets.begin(), secrets.end(),
              [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    for (const std::string& secret : secrets) {
        replaceAll(text, secret);
    }
    // Each rule works on the previous one's output, so text already masked passes through the
    // later patterns too.
    for (const Rule& rule : rules()) {
        text = std::regex_replace(text, rule.pattern, rule.replacement);
    }
    return text;
}

std::string DiagnosticsReport::render(const std::vector<std::string>& knownSecrets) const {
    std::string text = "Quillmere diagnostics report\n";
    for (const Section& section : sections) {
        text += "\n== " + section.title + " ==\n";
        text += section.text;
        // Ends an unterminated last line, so the blank line before the next heading stays blank.
        // An empty section gets nothing added.
        if (!section.text.empty() && section.text.back() != '\n') {
            text += '\n';
        }
    }
    return redact(std::move(text), knownSecrets);
}

std::string DiagnosticsReport::defaultFileName(const std::tm& localTime) {
    std::array<char, 64> name{};
    // With a four-digit year the name takes 34 characters and the terminator, well within the 64.
    std::strftime(name.data(), name.size(), "quillmere-report-%Y%m%d-%H%M.txt", &localTime);
    return name.data();
}
