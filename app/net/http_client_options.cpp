#include "app/net/http_client_options.h"

#include <QByteArray>
#include <QtGlobal>

HttpClientOptions HttpClientOptions::fromEnvironment() {
    HttpClientOptions options;
    const QByteArray baseUrl = qgetenv(kBaseUrlVariable);
    if (!baseUrl.isEmpty()) {
        options.baseUrl = baseUrl.toStdString();
    }
    const QByteArray caFile = qgetenv(kExtraCaFileVariable);
    if (!caFile.isEmpty()) {
        options.extraCaFile = caFile.toStdString();
    }
    return options;
}
