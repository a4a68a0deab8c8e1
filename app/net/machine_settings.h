#pragma once

#include <optional>
#include <string>
#include <string_view>

// The settings a machine's owner fixes for every user of the client, in a root-owned file
// (/etc/quillmere/quillmere.conf when installed): "name = value" lines, '#' starts a comment.
struct MachineSettings {
    static constexpr std::string_view kBaseUrlName = "api_base_url";
    static constexpr std::string_view kExtraCaFileName = "extra_ca_file";

    // Reads the file when there is one. A file that someone other than root could have
    // written (through its own mode or a folder above it) is ignored; so are lines it cannot
    // use. Each is said in one log line.
    static MachineSettings load(const std::string& path);

    // The settings in a file's text; each line it cannot use is logged, naming source.
    static MachineSettings parse(std::string_view text, const std::string& source);

    bool empty() const { return !baseUrl && !extraCaFile; }

    // Where the settings came from, for log lines.
    std::string source;
    std::optional<std::string> baseUrl;
    std::optional<std::string> extraCaFile;
};
