#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/net/machine_settings.h"

// The options every client of the app module is made with.
struct HttpClientOptions {
    static constexpr const char* kBaseUrlVariable = "QUILLMERE_API_BASE_URL";
    static constexpr const char* kExtraCaFileVariable = "QUILLMERE_EXTRA_CA_FILE";
    static constexpr const char* kDefaultBaseUrl = "https://api.quillmere.example";
    static constexpr std::chrono::milliseconds kDefaultConnectTimeout{15000};
    static constexpr std::chrono::milliseconds kDefaultReceiveTimeout{15000};
    // The receive time-out restarts with every piece of data; this bounds the whole request.
    static constexpr std::chrono::milliseconds kDefaultRequestDeadline{60000};
    // Our answers are JSON documents; the largest, the server catalogue, takes about 170
    // bytes a server (9 MiB at 50,000 servers). Anything bigger than this is refused.
    static constexpr std::int64_t kDefaultMaxResponseBytes = 32 * 1024 * 1024;

    // The base URL from QUILLMERE_API_BASE_URL (default above) and extra trust anchors from
    // QUILLMERE_EXTRA_CA_FILE; the time-outs, deadline and size bound take their defaults.
    static HttpClientOptions fromEnvironment();

    // As fromEnvironment(), but what the machine's settings name wins over the variables:
    // the settings file is root's, while anything that starts the client as the user can set
    // its environment, and whoever picks the backend and its trust anchors sees the user's
    // password. When both name a setting, one log line says so.
    static HttpClientOptions fromMachineAndEnvironment(const MachineSettings& machine);

    std::string baseUrl = kDefaultBaseUrl;
    std::chrono::milliseconds connectTimeout = kDefaultConnectTimeout;
    std::chrono::milliseconds receiveTimeout = kDefaultReceiveTimeout;
    std::chrono::milliseconds requestDeadline = kDefaultRequestDeadline;
    std::optional<std::string> extraCaFile;
    // Set when the machine's settings name the anchors: they are then used only when nobody
    // but root could have changed them, whoever runs the client.
    bool extraCaFileMustBeRoots = false;
    // Plain http to a loopback host is for a developer's own backend, set in the environment of
    // their run. A base URL from the machine's settings must use https: any local user who
    // binds a loopback port first would otherwise receive every user's password.
    bool plainHttpAllowed = true;
    std::int64_t maxResponseBytes = kDefaultMaxResponseBytes;
};
