/*
 * Builds the client's options in layers: the defaults, then the environment variables, then the
 * machine's settings, each layer replacing only what it names. A value taken from the machine's
 * settings also tightens the rule that goes with it.
 */
#include "app/net/http_client_options.h"

#include <QByteArray>
#include <QtGlobal>

#include <vector>

#include "app/log/console_log.h"

namespace {

constexpr ConsoleLog::Prefixed console("HttpClientOptions");

}  // namespace

HttpClientOptions HttpClientOptions::fromEnvironment() {
    HttpClientOptions options;
    const QByteArray baseUrl = qgetenv(kBaseUrlVariable);
    // A variable set to nothing counts as unset, so the default stays.
    if (!baseUrl.isEmpty()) {
        options.baseUrl = baseUrl.toStdString();
    }
    const QByteArray caFile = qgetenv(kExtraCaFileVariable);
    if (!caFile.isEmpty()) {
        options.extraCaFile = caFile.toStdString();
    }
    return options;
}

HttpClientOptions HttpClientOptions::fromMachineAndEnvironment(const MachineSettings& machine) {
    HttpClientOptions options = fromEnvironment();
    std::vector<std::string> overridden;
    if (machine.baseUrl) {
        if (!qEnvironmentVariableIsEmpty(kBaseUrlVariable)) {
            overridden.emplace_back(kBaseUrlVariable);
        }
        options.baseUrl = *machine.baseUrl;
        // A base URL from the machine must use https, even for a loopback host.
        options.plainHttpAllowed = false;
    }
    if (machine.extraCaFile) {
        if (!qEnvironmentVariableIsEmpty(kExtraCaFileVariable)) {
            overridden.emplace_back(kExtraCaFileVariable);
        }
        options.extraCaFile = machine.extraCaFile;
        options.extraCaFileMustBeRoots = true;
    }
    if (!overridden.empty()) {
        // Two settings can be overridden at most, so the list holds one or two names here.
        const std::string names =
            overridden.size() == 1 ? overridden[0] : overridden[0] + " and " + overridden[1];
        console(machine.source + " wins over " + names +
                ": a machine owner's settings are not overridden by the environment");
    }
    return options;
}
