#pragma once

#include <ctime>
#include <string>
#include <string_view>
#include <vector>

// The report a user sends to support: titled sections of plain text. Whatever a section holds,
// the whole rendered text goes through one redaction pass, so a secret that slipped into any
// section (a log line, a settings file, a tool's output) never reaches the file.
struct DiagnosticsReport {
    static constexpr std::string_view kMask = "<hidden>";

    struct Section {
        std::string title;
        std::string text;
    };

    std::vector<Section> sections;

    // The report as written: every section, then the redaction pass over all of it.
    // knownSecrets are values the app holds (tokens, keys) and are hidden wherever they occur.
    std::string render(const std::vector<std::string>& knownSecrets) const;

    // Hides passwords, tokens, private and pre-shared keys, bearer credentials, PEM private
    // keys, WireGuard keys and every known secret anywhere in the text.
    static std::string redact(std::string text, const std::vector<std::string>& knownSecrets);

    // quillmere-report-YYYYMMDD-HHMM.txt for the given local time.
    static std::string defaultFileName(const std::tm& localTime);
};
